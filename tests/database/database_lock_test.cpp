// Runs of the built tool on one database take turns, and another program's change to the
// database during a run is not overwritten. A run is held up in the middle of loading by its
// standard output: a pipe that the test does not read fills up with the "\tTurn " lines of a
// database of many turns, and the run waits in its next write, holding the database.
#ifndef _WIN32

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "database/lock_wait.h"
#include "support/background_run.h"
#include "support/case_name.h"
#include "support/robustness_support.h"

namespace {

using namespace robustness;

// Far more turn lines (25 bytes each) than a pipe holds (64 KiB).
constexpr int manyTurns = 6000;
constexpr std::size_t fullPipe = 60000;

Bytes manyTurnsDatabase(const Bytes& currentRecord) {
    std::vector<Bytes> records(manyTurns, turnRecordBytes(firstTurn, {}));
    records.push_back(currentRecord);
    records.push_back(lastRecord());
    return databaseBytes(records);
}

struct Change {
    const char* name;
    bool replaceByRename;  // else rewritten in place, the same size
};

class ChangedDuringTheRun : public testing::TestWithParam<Change> {};

TEST_P(ChangedDuringTheRun, TheOtherProgramsVersionStays) {
    ScratchDirectory game;
    const Bytes before = manyTurnsDatabase(currentRecordBefore());
    writeGame(game, before, utilityFile());
    BackgroundRun tool({toolPath(), "3", game.path().string()}, BackgroundOutput::pipe);
    ASSERT_TRUE(tool.waitForUnreadOutput(fullPipe, std::chrono::seconds(30)))
        << "the run was not held up while loading";

    // The other program's version: the same size, one byte different in the last turn.
    Bytes theirs = before;
    theirs.back() ^= 0x01;
    if (GetParam().replaceByRename) {
        game.write("zem3.db.theirs", theirs);
        std::filesystem::rename(game.path() / "zem3.db.theirs", game.path() / "zem3.db");
    } else {
        game.write("zem3.db", theirs);
    }

    const std::string output = tool.readOutput();
    EXPECT_EQ(tool.wait(), 1);
    EXPECT_EQ(lastLine(output), "ERROR: " + game.file("zem3.db") +
                                    " was changed by another program during this run; it was "
                                    "left as it is");
    EXPECT_TRUE(game.read("zem3.db") == theirs) << "the other program's change was lost";
    EXPECT_EQ(game.entries(), gameFiles);
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedDuringTheRun,
                         testing::Values(Change{"ReplacedByRename", true},
                                         Change{"RewrittenInPlace", false}),
                         caseName);

// A run that is stopped (SIGSTOP) while it holds the database: the next run says after a second
// that it waits, waits about 30 s, no longer, and ends with "in use by another run"; the
// database stays as it was.
TEST(DatabaseLock, ARunStoppedWhileItHoldsTheDatabaseHoldsUpTheNextOneForThirtySeconds) {
    ScratchDirectory game;
    const Bytes before = manyTurnsDatabase(currentRecordBefore());
    writeGame(game, before, utilityFile());
    BackgroundRun stopped({toolPath(), "3", game.path().string()}, BackgroundOutput::pipe);
    ASSERT_TRUE(stopped.waitForUnreadOutput(fullPipe, std::chrono::seconds(30)))
        << "the first run was not held up while loading";
    ASSERT_EQ(::kill(stopped.pid(), SIGSTOP), 0);

    const auto began = std::chrono::steady_clock::now();
    const ToolResult result = runTool({"3", game.path().string()});
    const auto waited = std::chrono::steady_clock::now() - began;

    EXPECT_EQ(result.output,
              waitingLine(game) + "ERROR: " + game.file("zem3.db") + " is in use by another run\n");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_GE(waited, std::chrono::seconds(29));
    EXPECT_LT(waited, std::chrono::seconds(45));
    EXPECT_TRUE(game.read("zem3.db") == before) << "the database changed";
    EXPECT_EQ(game.entries(), gameFiles);
}

// Once the run that held the database goes on and ends, the one that waited for it loads what
// it wrote: a second run on the same turn writes the same bytes.
TEST(DatabaseLock, ARunThatWaitedLoadsTheDatabaseThatTheOtherWrote) {
    ScratchDirectory game;
    writeGame(game, manyTurnsDatabase(currentRecordBefore()), utilityFile());
    BackgroundRun first({toolPath(), "3", game.path().string()}, BackgroundOutput::pipe);
    ASSERT_TRUE(first.waitForUnreadOutput(fullPipe, std::chrono::seconds(30)));
    BackgroundRun second({toolPath(), "3", game.path().string()}, BackgroundOutput::pipe);
    // Time for the second run to start and find the database held.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    first.readOutput();
    EXPECT_EQ(first.wait(), 0);
    const std::string secondOutput = second.readOutput();
    EXPECT_EQ(second.wait(), 0) << lastLine(secondOutput);
    const Bytes after = manyTurnsDatabase(currentRecordAfter());
    EXPECT_NE(secondOutput.find("\tTotal " + std::to_string(after.size()) + " bytes read\n"),
              std::string::npos)
        << "the second run did not load what the first one wrote";
    EXPECT_TRUE(game.read("zem3.db") == after);
    EXPECT_EQ(game.entries(), gameFiles);
}

// Held by another program that locks it the same way (here the test itself): the run says that
// it waits, the line reaching the player while the run still waits, and once the lock is given
// up it goes on and prints and writes what a run that did not wait prints and writes. A run
// that did not wait prints no such line.
TEST(DatabaseLock, ARunThatWaitsSaysSoAtOnceAndGoesOnWhenTheHolderEnds) {
    ScratchDirectory game;
    writeGame(game, databaseBefore(), utilityFile());
    const int held = ::open(game.file("zem3.db").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    BackgroundRun waiting({toolPath(), "3", game.path().string()}, BackgroundOutput::pipe);
    expectTheWaitingRunGoesOnOnceReleased(game, waiting, [&] { ::close(held); });
    EXPECT_EQ(game.entries(), gameFiles);
}

}  // namespace

#endif
