// A run started with standard input, output or error closed, as a launcher or a shell line
// (`zem10k 3 dir >&-`) may start it: no text meant for the console may reach the database.
// The run's output is long enough here, from a few turns to a few hundred, that the output
// buffer fills at every possible moment, among them after the new database has been opened.
// Whatever happens, the database is the old one or the new one byte for byte, and exit status
// 0 comes only with the new one; with the streams put on the null device the run completes.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/robustness_support.h"
#include "support/run_program.h"

namespace {

using namespace robustness;

#ifndef _WIN32

// A turn of about 600 bytes that the run does not touch.
Bytes fillerRecord(int index) {
    const std::string number = std::to_string(index);
    return turnRecordBytes(
        makeTimestamp("filler turn " + std::string(6 - number.size(), '0') + number),
        {chunkBytes("DATA", 1, Bytes(470, static_cast<std::uint8_t>(index)))});
}

// `turns` filler turns, then the current turn's record.
Bytes gameDatabase(int turns, const Bytes& currentRecord) {
    std::vector<Bytes> records;
    for (int i = 0; i < turns; ++i) {
        records.push_back(fillerRecord(i));
    }
    records.push_back(currentRecord);
    return databaseBytes(records);
}

#endif

struct ClosedStreams {
    std::vector<int> streams;
    // Turn counts from 1 on in this step. Each turn adds a line of 25 bytes to the output, less
    // than the line announcing the writing, so step 2 makes that line cross every boundary of
    // the output buffer somewhere.
    int turnStep;
};

void PrintTo(const ClosedStreams& c, std::ostream* out) {
    *out << "descriptors";
    for (const int stream : c.streams) {
        *out << ' ' << stream;
    }
    *out << " closed, turns in steps of " << c.turnStep;
}

class ClosedStandardStreams : public testing::TestWithParam<ClosedStreams> {};

TEST_P(ClosedStandardStreams, NeverPutOutputIntoTheDatabase) {
#ifdef _WIN32
    GTEST_SKIP() << "starting a program with a closed descriptor is a POSIX matter";
#else
    const ClosedStreams& param = GetParam();
    for (int turns = 1; turns <= 400; turns += param.turnStep) {
        ScratchDirectory game;
        const Bytes before = gameDatabase(turns, currentRecordBefore());
        const Bytes after = gameDatabase(turns, currentRecordAfter());
        writeGame(game, before, utilityFile());

        ProgramStart start;
        start.arguments = {toolPath(), "3", game.path().string()};
        start.workingDirectory = game.path().string();
        start.closedStreams = param.streams;
        start.timeoutSeconds = 20;
        const ProgramResult result = runProgram(start);

        const Bytes database = game.read("zem3.db");
        ASSERT_TRUE(database == before || database == after)
            << turns << " turns: the database is neither the old nor the new one"
            << (database.size() >= 7 &&
                        std::string(database.begin(), database.begin() + 7) == "Loading"
                    ? " (it begins with the progress text)"
                    : "");
        ASSERT_FALSE(result.exitStatus == 0 && database != after)
            << turns << " turns: exit status 0, but the database is the old one";
        ASSERT_EQ(result.exitStatus, 0) << turns << " turns: " << result.errorOutput;
        ASSERT_TRUE(database == after) << turns << " turns";
        ASSERT_TRUE(temporaryFiles(game.path()).empty()) << turns << " turns";
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(Streams, ClosedStandardStreams,
                         testing::Values(ClosedStreams{{1}, 2}, ClosedStreams{{0}, 13},
                                         ClosedStreams{{2}, 13}, ClosedStreams{{0, 1, 2}, 5},
                                         ClosedStreams{{1, 2}, 3}),
                         [](const testing::TestParamInfo<ClosedStreams>& info) {
                             std::string name = "Closed";
                             for (const int stream : info.param.streams) {
                                 name += std::to_string(stream);
                             }
                             return name;
                         });

}  // namespace
