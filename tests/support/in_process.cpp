#include "support/in_process.h"

#include <optional>

#include "base/program_state.h"
#include "config/configuration.h"
#include "database/database_file.h"
#include "database/database_lock.h"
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

void forgetOpenedDatabase(const Platform& platform) {
    // A new opening of no file at all drops what the last one kept.
    openLockedDatabase(platform.reading, platform.locking, "", std::nullopt);
}
