// The turn database file: "zem" + player + ".db" in the game directory.
//
//   offset  size  field
//        0    15  magic: "ZEM Database", 0x0D, 0x0A, 0x06
//       15  rest  turn records, back to back, in turnList order (see turn_record.h)
//
// There is no record count, index or trailer: the records end where no further record
// begins (fewer than 8 bytes left, or a tag other than "TURN"). Bytes behind that place are
// not kept, so a database that nothing changes comes back identical up to the end of its last
// complete record.
//
// loadDatabase takes the database's lock (database_lock.h), which the run holds to its end, and
// reads the whole file into turnList at the start of a run. Only a regular file is read:
// anything else under the name is "can't open", and a read error of the file ends the run with
// "can't read " + name. saveDatabase replaces the file with the content of turnList through an
// AtomicFile: the old database stays intact until the new one is complete and on disk. It is
// put in place only when everything printed has reached standard output and the database is
// still the file that was loaded; otherwise the run ends with status 1 and the old database as
// it was. From just before the rename to the end of the process, the signals that would stop
// the run are held back and nothing more is printed, so status 0 means the database was
// replaced.
//
// turnList holds every turn record of the database, in file order: filled once by
// loadDatabase, written back whole by saveDatabase; records are never removed or reordered in
// between, and every record owns its chunks until the run ends.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/timestamp.h"
#include "database/turn_record.h"
#include "platform/platform.h"

constexpr std::array<std::uint8_t, 15> databaseFileMagic = {
    'Z', 'E', 'M', ' ', 'D', 'a', 't', 'a', 'b', 'a', 's', 'e', 0x0D, 0x0A, 0x06};

// Never destroyed: at the end of the run the system takes back the memory at once, where
// releasing a large database chunk by chunk would add its own time to every run.
extern std::vector<TurnRecord>& turnList;

// The first record of turnList whose time stamp equals the given one byte for byte, or nullptr.
TurnRecord* findTurn(const Timestamp& timestamp);

std::string databaseFileName();
// Both go through the platform they are handed: the system's own in a run. `found` is what the
// lookup of databaseFileName() found (InputFiles::findFile).
void loadDatabase(const Platform& platform, const std::optional<FoundFile>& found);
void saveDatabase(const Platform& platform);
