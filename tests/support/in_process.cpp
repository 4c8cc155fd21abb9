#include "support/in_process.h"

#include <csignal>

#include "base/program_state.h"
#include "config/configuration.h"
#include "database/database_file.h"
#include "utility/utility_file.h"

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
    // Every signal that the save may hold (SIGALRM, SIGUSR1 and the real-time signals among
    // them), not only the common ones: a signal left blocked here stays blocked in every
    // program that a later test starts, which then cannot be stopped by it.
    sigset_t held;
    sigfillset(&held);
    ::sigprocmask(SIG_UNBLOCK, &held, nullptr);
#endif
}
