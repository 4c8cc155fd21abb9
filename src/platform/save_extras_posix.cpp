// The save's extras in the plain POSIX form (save_extras.h): without the system's own calls,
// nothing is refused early, nothing is written back early and no extended attribute is copied.
#include <unistd.h>

#include "platform/save_extras.h"

bool directoryIsAppendOnly(int) {
    return false;
}

bool entryRefusesReplacing(int, const char*) {
    return false;
}

bool mayOverrideOwners() {
    return ::geteuid() == 0;
}

bool copyExtendedAttributes(int, int) {
    return true;
}

void startEarlyWriteback(int, std::uint64_t, std::uint64_t) {}
