// The clean-up's install, once per process, for every system; the system's own part is in
// pending_file_<system>.cpp.
#include "platform/pending_file.h"

#include <cstdlib>

#include "platform/pending_file_system.h"

namespace {

extern "C" void removePendingFileAtExit() {
    pending_file_system::removeAtExit();
}

}  // namespace

void installCleanUp() {
    // On the main thread, at the start of the run or before the first pending file is set.
    static const bool installed = [] {
        std::atexit(removePendingFileAtExit);
        pending_file_system::installHandlers();
        return true;
    }();
    (void)installed;
}
