#include "support/in_process.h"

#include <csignal>
#include <initializer_list>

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
    sigset_t held;
    sigemptyset(&held);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        sigaddset(&held, signalNumber);
    }
    ::sigprocmask(SIG_UNBLOCK, &held, nullptr);
#endif
}
