// The save's extras in the plain POSIX form (save_extras.h): without the system's own calls,
// nothing is refused early, nothing is written back early and no extended attribute is copied;
// the access list is kept where the system has the POSIX.1e calls.
#include <unistd.h>

#if ZEM10K_HAVE_ACCESS_LISTS
#include <sys/types.h>

#include <sys/acl.h>

#include <cerrno>
#endif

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

#if ZEM10K_HAVE_ACCESS_LISTS

bool copyAccessList(int from, int to) {
    const acl_t list = ::acl_get_fd(from);
    if (list == nullptr) {
        // A file system that keeps no access list of this kind (a BSD's NFSv4 lists: EINVAL).
        return errno == ENOTSUP || errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL;
    }
    const bool copied = ::acl_set_fd(to, list) == 0 || errno == ENOTSUP || errno == EOPNOTSUPP;
    ::acl_free(list);
    return copied;
}

#else

bool copyAccessList(int, int) {
    return true;
}

#endif

bool copyExtendedAttributes(int, int) {
    return true;
}

void startEarlyWriteback(int, std::uint64_t, std::uint64_t) {}
