#include "support/in_process.h"

#include <csignal>

namespace {

// The signals blocked when the test process started, before any save held some back.
sigset_t blockedAtStart() {
    sigset_t blocked;
    sigemptyset(&blocked);
    ::sigprocmask(SIG_BLOCK, nullptr, &blocked);
    return blocked;
}

const sigset_t startMask = blockedAtStart();

}  // namespace

void releaseHeldSignals() {
    ::sigprocmask(SIG_SETMASK, &startMask, nullptr);
}
