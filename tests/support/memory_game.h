// The robustness game (robustness_support.h) in a file system in memory, for runs in-process:
// its four files in one directory, and what a run that reads them all prints.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/memory_file_system.h"
#include "support/memory_run.h"
#include "support/robustness_support.h"

namespace robustness {

// The game directory, as the command line names it.
inline const std::string memoryGame = "game/";

inline std::string inGame(const std::string& entry) {
    return memoryGame + entry;
}

inline void putGame(MemoryFileSystem& files, const Bytes& database, const Bytes& utility) {
    files.put(inGame("zem3.db"), database);
    files.put(inGame("util3.dat"), utility);
    files.put(inGame("zem.ini"), profileFile);
    files.put(inGame("zemclr3.ini"), raceColorFile);
}

inline MemoryRun runGame(const Platform& platform) {
    return runInMemory(platform, {"3", memoryGame});
}

// The turn line of a record (its time stamp stands at bytes 2 to 19 of the header, behind the
// 8-byte record prefix).
inline std::string turnLine(const Bytes& record) {
    return "\tTurn " + std::string(record.begin() + 10, record.begin() + 28) + "\n";
}

// What loading the whole database of these records prints.
inline std::string databaseOutput(const std::vector<Bytes>& records) {
    std::string output = "Loading " + inGame("zem3.db") + "...\n";
    for (const Bytes& record : records) {
        output += turnLine(record);
    }
    return output + "\tTotal " + std::to_string(databaseBytes(records).size()) + " bytes read\n";
}

inline std::string utilityOutput() {
    return "Loading " + inGame("util3.dat") +
           "...\n\t4 minefield records, 3 high id, thereof 3 unique\n";
}

inline std::string colourOutput() {
    return "Loading " + inGame("zem.ini") + "...\nLoading " + inGame("zemclr3.ini") + "...\n";
}

// What a run prints from the markers to the save.
inline std::string markersAndWriting() {
    return "Modifying markers...\n\t2 markers carried over from previous turn\n"
           "\tTotal 5 markers\nWriting " +
           inGame("zem3.db") + "...\n";
}

// The records of databaseBefore().
inline std::vector<Bytes> recordsBefore() {
    return {firstRecord(), currentRecordBefore(), lastRecord()};
}

// What a whole run on the game prints.
inline std::string wholeRunOutput() {
    return databaseOutput(recordsBefore()) + utilityOutput() + colourOutput() + markersAndWriting();
}

}  // namespace robustness
