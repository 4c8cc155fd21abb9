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
#pragma once

#include <array>
#include <cstdint>
#include <string>

constexpr std::array<std::uint8_t, 15> databaseFileMagic = {
    'Z', 'E', 'M', ' ', 'D', 'a', 't', 'a', 'b', 'a', 's', 'e', 0x0D, 0x0A, 0x06};

std::string databaseFileName();
void loadDatabase();
void saveDatabase();
