// What the tests of whole runs share (the robustness tests, the lock's, the temporary names'):
// a game directory of a few turns with a "MARK" chunk and what a run on it writes, a database
// large enough to be caught while it is saved, the last line of a run's output, the temporary
// files left in a directory and the wait for them, and (on POSIX systems) the built tool started
// in the background.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ios>
#include <string>
#include <thread>
#include <vector>

#include "support/file_bytes.h"
#include "support/scratch_directory.h"
#include "support/square_root_property.h"
#include "support/target_command.h"

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "support/run_tool.h"

extern char** environ;
#endif

namespace robustness {

inline const Timestamp firstTurn = makeTimestamp("turn of 02-14-2026");
inline const Timestamp currentTurn = makeTimestamp("turn of 02-21-2026");
inline const Timestamp lastTurn = makeTimestamp("turn of 02-28-2026");

// Markers of other origin (word 4 is not 4711) and one of an earlier run of the tool.
inline const Bytes foreignMarkerA = markerBytes(0x0307, 100, 200, 0, 0, 5);
inline const Bytes foreignMarkerB = markerBytes(0x0C07, 7, 8, 1, 4712, 2);
inline const Bytes earlierOwnMarker = markerBytes(0x0507, 300, 400, 0, 4711, 9);
inline const Bytes markerTrailingBytes = ByteWriter().text("!?");

struct Minefield {
    std::int16_t id;
    std::int16_t x;
    std::int16_t y;
    std::int16_t owner;
    std::int32_t units;
    std::uint16_t root;  // of the units, in the last word of its marker
};

// The minefields of the utility file, in file order; 500 is not a high id.
inline constexpr std::array<Minefield, 4> minefields = {{{501, 10, 20, 1, 49, 7},
                                                         {700, -30, 40, 2, 100, 10},
                                                         {500, 1, 1, 1, 1, 1},
                                                         {32000, 50, 60, 12, 2, 1}}};

constexpr bool everyRootHolds() {
    for (const Minefield& minefield : minefields) {
        if (!isIntegerSquareRootOf(minefield.root, minefield.units)) {
            return false;
        }
    }
    return true;
}
static_assert(everyRootHolds(),
              "a root in the minefield table is not the square root of its units");

// The marker a run makes of a high-id minefield with the colour files below: race 1 is OWN
// (3), race 2 ENEMY (5), every other race the default colour 4.
inline Bytes newMarker(const Minefield& minefield) {
    const std::uint16_t color = minefield.owner == 1 ? 3 : minefield.owner == 2 ? 5 : 4;
    return markerBytes(static_cast<std::uint16_t>(color * 256 + 7),
                       static_cast<std::uint16_t>(minefield.x),
                       static_cast<std::uint16_t>(minefield.y), 0, 4711, minefield.root);
}

inline const std::string profileFile = "[colours]\r\nPROFILE OWN,3\r\nPROFILE ENEMY,5\r\n";
inline const std::string raceColorFile = "RACECOLOR1=OWN\r\nRACECOLOR2=ENEMY\r\n";

inline Bytes firstRecord() {
    return turnRecordBytes(firstTurn, {chunkBytes("DATA", 2, ByteWriter().text("abcdef")),
                                       chunkBytes("MARK", 1, foreignMarkerA)});
}

inline Bytes lastRecord() {
    return turnRecordBytes(lastTurn, {chunkBytes("NOTE", 4, ByteWriter().text("note"))});
}

// The current turn as the database holds it before a run.
inline Bytes currentRecordBefore() {
    return turnRecordBytes(currentTurn, {chunkBytes("INFO", 1, ByteWriter().text("xyz")),
                                         chunkBytes("MARK", 3,
                                                    concat({foreignMarkerA, earlierOwnMarker,
                                                            foreignMarkerB, markerTrailingBytes})),
                                         chunkBytes("TAIL", 0, {})});
}

// The current turn after a run that stored the high-id minefields among the first
// `minefieldsRead` minefields of the utility file.
inline Bytes currentRecordAfter(std::size_t minefieldsRead = minefields.size()) {
    Bytes markers = concat({foreignMarkerA, foreignMarkerB});
    std::int16_t count = 2;
    for (std::size_t i = 0; i < minefieldsRead; ++i) {
        if (minefields[i].id > 500) {
            markers = concat({markers, newMarker(minefields[i])});
            ++count;
        }
    }
    return turnRecordBytes(currentTurn,
                           {chunkBytes("INFO", 1, ByteWriter().text("xyz")),
                            chunkBytes("MARK", count, concat({markers, markerTrailingBytes})),
                            chunkBytes("TAIL", 0, {})});
}

inline Bytes databaseBefore() {
    return databaseBytes({firstRecord(), currentRecordBefore(), lastRecord()});
}

inline Bytes databaseAfter() {
    return databaseBytes({firstRecord(), currentRecordAfter(), lastRecord()});
}

// A database of 20000 turns before the current one: a run that loads it writes a "\tTurn " line
// of 25 bytes for each, far more than a pipe holds, so a run whose standard output is a pipe
// that nobody reads is held in its write while it loads.
inline Bytes databaseOfManyTurns() {
    std::vector<Bytes> records(20000, turnRecordBytes(firstTurn, {}));
    records.push_back(currentRecordBefore());
    records.push_back(lastRecord());
    return databaseBytes(records);
}

// The utility file: the time stamp, a record of another type, then the minefields.
inline std::vector<Bytes> utilityRecords() {
    std::vector<Bytes> records = {timestampRecord(currentTurn),
                                  utilityRecord(7, ByteWriter().text("other"))};
    for (const Minefield& m : minefields) {
        records.push_back(minefieldRecord(m.id, m.x, m.y, m.owner, m.units));
    }
    return records;
}

inline Bytes utilityFile() {
    Bytes all;
    for (const Bytes& record : utilityRecords()) {
        all = concat({all, record});
    }
    return all;
}

// Writes the four files of a run for player 3 into the directory.
inline void writeGame(const ScratchDirectory& game, const Bytes& database, const Bytes& utility) {
    game.write("zem3.db", database);
    game.write("util3.dat", utility);
    game.write("zem.ini", profileFile);
    game.write("zemclr3.ini", raceColorFile);
}

inline const std::vector<std::string> gameFiles = {"util3.dat", "zem.ini", "zem3.db",
                                                   "zemclr3.ini"};

// The last line of a run's output that is not empty, without its line end.
inline std::string lastLine(const std::string& output) {
    const std::size_t end = output.find_last_not_of('\n');
    if (end == std::string::npos) {
        return "";
    }
    const std::size_t begin = output.rfind('\n', end);
    return output.substr(begin == std::string::npos ? 0 : begin + 1,
                         end + 1 - (begin == std::string::npos ? 0 : begin + 1));
}

// `text` with every `from` replaced by `to`.
inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// A database of about 16 MiB around `currentRecord`, so that saving it takes long enough for a
// signal or an event to land in the save.
inline Bytes largeDatabase(const Bytes& currentRecord) {
    return databaseBytes(
        {currentRecord, turnRecordBytes(firstTurn, {chunkBytes("BULK", 1, Bytes(16u << 20, 0x6B))}),
         lastRecord()});
}

// The bytes of a file, read in one block, fast also for a database of many MiB; empty when
// the file cannot be opened.
inline Bytes contentOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) {
        return {};
    }
    const std::streamoff size = in.tellg();
    if (size < 0) {
        return {};
    }
    Bytes bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// The names of the temporary files that saving leaves beside the database.
inline std::vector<std::string> temporaryFiles(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) {
            names.push_back(name);
        }
    }
    return names;
}

// Waits until the run's temporary file exists in `directory`; false when the run (anything
// with `running()`) ended first, or after a minute.
template <typename Run>
bool waitForSaving(Run& run, const std::filesystem::path& directory) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (run.running() && std::chrono::steady_clock::now() < deadline) {
        if (!temporaryFiles(directory).empty()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return false;
}

#ifndef _WIN32

// The built tool started in the background with its output thrown away. Without a gate it is
// spawned without copying this process (quick also for a test that holds much memory). With
// a gate (a pipe), the child waits until every write end of the pipe is closed before it runs
// the tool.
inline pid_t startTool(const std::vector<std::string>& arguments, const int* gate = nullptr) {
    std::vector<std::string> command = {toolPath()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<std::string> strings = targetCommand(command);
    std::vector<char*> argv;
    for (std::string& argument : strings) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    if (gate == nullptr) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        for (const int stream : {0, 1, 2}) {
            posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", O_RDWR, 0);
        }
        pid_t child = -1;
        const int error = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        return error == 0 ? child : -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        const int nothing = ::open("/dev/null", O_RDWR);
        if (nothing < 0 || dup2(nothing, 0) < 0 || dup2(nothing, 1) < 0 || dup2(nothing, 2) < 0) {
            _exit(125);
        }
        ::close(gate[1]);
        char byte;
        while (::read(gate[0], &byte, 1) < 0) {
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

// Waits for a child; its exit status, or 128 + the signal that ended it.
inline int waitForTool(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

#endif

}  // namespace robustness

namespace robustness {

// The current turn after a run in which no race has a colour (a colour file found but giving
// no line): every new marker gets the default colour 4.
inline Bytes currentRecordAfterWithoutColours() {
    Bytes markers = concat({foreignMarkerA, foreignMarkerB});
    std::int16_t count = 2;
    for (const Minefield& minefield : minefields) {
        if (minefield.id > 500) {
            Minefield uncoloured = minefield;
            uncoloured.owner = 12;  // a race without a colour
            markers = concat({markers, newMarker(uncoloured)});
            ++count;
        }
    }
    return turnRecordBytes(currentTurn,
                           {chunkBytes("INFO", 1, ByteWriter().text("xyz")),
                            chunkBytes("MARK", count, concat({markers, markerTrailingBytes})),
                            chunkBytes("TAIL", 0, {})});
}

}  // namespace robustness
