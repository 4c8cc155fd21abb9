#include "support/in_process.h"

#include <csignal>

#include "base/program_state.h"
#include "config/configuration.h"
#include "database/database_file.h"
#include "utility/utility_file.h"

namespace {

#ifndef _WIN32
// The signal mask that the process had when it started, before any save held signals back.
sigset_t maskAtStart() {
    sigset_t mask;
    sigemptyset(&mask);
    ::sigprocmask(SIG_SETMASK, nullptr, &mask);
    return mask;
}

const sigset_t startingMask = maskAtStart();
#endif

}  // namespace

void resetProgramState() {
    gameDirectory.clear();
    playerId.clear();
    turnList.clear();
    minefieldTable.clear();
    currentTimestamp.fill(0);
    profileTable.clear();
    raceColorTable.fill(0);
}

void releaseHeldSignals() {
#ifndef _WIN32
    // The whole mask as it was: a save holds back every signal that would end the process, and
    // programs that the tests start later inherit whatever is left blocked.
    ::sigprocmask(SIG_SETMASK, &startingMask, nullptr);
#endif
}
