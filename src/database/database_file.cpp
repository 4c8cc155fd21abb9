#include "database/database_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "base/console.h"
#include "base/program_state.h"
#include "database/database_lock.h"
#include "files/atomic_file.h"
#include "files/input_stream.h"
#include "files/temporary_names.h"

std::vector<TurnRecord>& turnList = *new std::vector<TurnRecord>;

TurnRecord* findTurn(const Timestamp& timestamp) {
    const auto found = std::find_if(turnList.begin(), turnList.end(), [&](const TurnRecord& r) {
        return timestampOf(r) == timestamp;
    });
    return found == turnList.end() ? nullptr : &*found;
}

std::string databaseFileName() {
    return gameDirectory + "zem" + playerId + ".db";
}

void loadDatabase(const Platform& platform, const std::optional<FoundFile>& found) {
    const std::string name = databaseFileName();
    const std::shared_ptr<ReadableFile> file =
        openLockedDatabase(platform.reading, platform.locking, name, found);
    FileInputStream in(*file, "can't read " + name);
    if (!in.isOpen()) {
        fail("can't open " + name);
    }
    print("Loading " + name + "...\n");

    std::array<std::uint8_t, databaseFileMagic.size()> head{};
    if (in.read(head.data(), head.size()) < head.size() || head != databaseFileMagic) {
        fail("this is not a ZEM database");
    }
    while (std::optional<TurnRecord> record = readTurnRecord(in)) {
        turnList.push_back(std::move(*record));
    }
    in.clearFailure();
    print("\tTotal " + std::to_string(in.position()) + " bytes read\n");
}

namespace {

[[noreturn]] void writeError(const AtomicFile& file) {
    fail(file.leftBehind().empty() ? "write error"
                                   : "write error; " + file.leftBehind() + " was left behind");
}

}  // namespace

void saveDatabase(const Platform& platform) {
    const std::string name = databaseFileName();
    const std::optional<FoundFile>& location = openedDatabase();
    if (!location) {
        fail("can't create " + name);  // never loaded, so nothing to replace
    }
    if (holdsDatabaseLock()) {
        removeLeftovers(*location, platform.saving);
    }
    AtomicFile file(platform.saving);
    if (!file.create(*location)) {
        fail("can't create " + name);
    }
    print("Writing " + name + "...\n");

    file.write(databaseFileMagic.data(), databaseFileMagic.size());
    for (TurnRecord& record : turnList) {
        writeTurnRecord(record, file);
    }
    if (!file.finish()) {
        writeError(file);
    }
    // From here on the run either puts the new file in place and ends with status 0, or ends
    // with the old database as it was: the signals that would stop it wait for the exit, and
    // nothing is printed after the rename.
    flushOutput();
    platform.saving.holdEndingSignals();
    if (!outputWritten()) {
        file.discard();
        std::fputs("zem10k: can't write to standard output; the database was not changed\n",
                   stderr);
        std::exit(1);
    }
    if (!databaseUnchanged(platform.reading)) {
        // Removed here, while the reason is known: where the directory is a path (Windows) and
        // has moved, the temporary file cannot be found again, and the line names it.
        file.discard();
        const std::string changed =
            name + " was changed by another program during this run; it was left as it is";
        fail(file.leftBehind().empty() ? changed
                                       : changed + "; " + file.leftBehind() + " was left behind");
    }
    if (!file.commit()) {
        writeError(file);
    }
}
