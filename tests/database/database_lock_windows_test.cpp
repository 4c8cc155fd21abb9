// On Windows, runs of the built tool take turns on a database through a named mutex for the
// database's full path: while another holds it, a run says after a second that it waits, waits
// about 30 s, no longer, and ends with "in use by another run", the database as it was; when
// the holder lets go in time, the run goes on.
#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "database/database_lock.h"
#include "database/lock_wait.h"
#include "files/temporary_names.h"
#include "platform/file_locking_windows.h"
#include "support/background_run.h"
#include "support/robustness_support.h"
#include "support/run_tool.h"

namespace {

using namespace robustness;

TEST(DatabaseLockWindows, ARunWaitsThirtySecondsForTheHolderOfTheDatabaseAndGivesUp) {
    ScratchDirectory game;
    writeGame(game, databaseBefore(), utilityFile());
    // Another spelling of the same path: the other slash and other letter case.
    std::string otherSpelling = game.file("ZEM3.DB");
    for (char& character : otherSpelling) {
        character = character == '/' ? '\\' : character;
    }
    const HANDLE held = CreateMutexA(nullptr, TRUE, fileMutexName(otherSpelling).c_str());
    ASSERT_NE(held, nullptr);

    const auto began = std::chrono::steady_clock::now();
    const ToolResult result = runTool({"3", game.path().string()});
    const auto waited = std::chrono::steady_clock::now() - began;
    ReleaseMutex(held);
    CloseHandle(held);

    EXPECT_EQ(result.output,
              waitingLine(game) + "ERROR: " + game.file("zem3.db") + " is in use by another run\n");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_GE(waited, std::chrono::seconds(29));
    EXPECT_LT(waited, std::chrono::seconds(60));
    EXPECT_TRUE(game.read("zem3.db") == databaseBefore());

    // Released, the same run goes through.
    const ToolResult free = runTool({"3", game.path().string()});
    EXPECT_EQ(free.exitStatus, 0) << free.output;
    EXPECT_TRUE(game.read("zem3.db") == databaseAfter());
}

// The line reaches the player while the run still waits; once the holder lets go, the run
// prints and writes what a run that did not wait prints and writes, and that one prints no
// such line.
TEST(DatabaseLockWindows, ARunThatWaitsSaysSoAtOnceAndGoesOnWhenTheHolderEnds) {
    ScratchDirectory game;
    writeGame(game, databaseBefore(), utilityFile());
    const HANDLE held = CreateMutexA(nullptr, TRUE, fileMutexName(game.file("zem3.db")).c_str());
    ASSERT_NE(held, nullptr);

    BackgroundRun waiting({toolPath(), "3", game.path().string()}, BackgroundOutput::pipe);
    expectTheWaitingRunGoesOnOnceReleased(game, waiting, [&] {
        ReleaseMutex(held);
        CloseHandle(held);
    });
}

// A run killed while it held the lock leaves the mutex abandoned (a thread that ends holding it
// leaves it so too, and this test holds the mutex alive meanwhile, as the other runs would):
// the next run takes the lock all the same, and with it removes what the killed run left.
TEST(DatabaseLockWindows, ARunTakesAnAbandonedLockAndRemovesTheKilledRunsLeftover) {
    ScratchDirectory game;
    writeGame(game, databaseBefore(), utilityFile());
    const std::string leftover = temporaryName("zem3.db", 4242, 1, 255);
    game.write(leftover, Bytes(100, 0x55));
    const std::string name = fileMutexName(game.file("zem3.db"));
    const HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    ASSERT_NE(mutex, nullptr);
    DWORD takenByTheKilledRun = WAIT_FAILED;
    std::thread killedRun([&] { takenByTheKilledRun = WaitForSingleObject(mutex, 10000); });
    killedRun.join();
    ASSERT_EQ(takenByTheKilledRun, WAIT_OBJECT_0);

    const ToolResult result = runTool({"3", game.path().string()});
    CloseHandle(mutex);
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_EQ(result.output.find("warning: "), std::string::npos) << result.output;
    EXPECT_TRUE(game.read("zem3.db") == databaseAfter());
    EXPECT_EQ(game.entries(), gameFiles) << "the killed run's leftover stayed";
}

// The game directory named by its short name: the mutex stands for the database's final path,
// so a run through that name waits for the holder of the plain name's, and goes on when it
// lets go.
TEST(DatabaseLockWindows, TwoNamesOfOneDirectoryTakeTurns) {
    ScratchDirectory game;
    writeGame(game, databaseBefore(), utilityFile());
    std::vector<char> shortName(32768);
    const DWORD length = GetShortPathNameA(game.path().string().c_str(), shortName.data(),
                                           static_cast<DWORD>(shortName.size()));
    if (length == 0 || length >= shortName.size() ||
        std::string(shortName.data(), length) == game.path().string()) {
        GTEST_SKIP() << "the file system gives " << game.path() << " no other short name";
    }
    const std::string otherName(shortName.data(), length);
    const HANDLE held = CreateMutexA(nullptr, TRUE, fileMutexName(game.file("zem3.db")).c_str());
    ASSERT_NE(held, nullptr);

    BackgroundRun waiting({toolPath(), "3", otherName}, BackgroundOutput::pipe);
    const std::string warning = "warning: ";
    const bool told = waiting.waitForUnreadOutput(warning.size(), std::chrono::seconds(20));
    const bool stillWaiting = waiting.running();
    ReleaseMutex(held);
    CloseHandle(held);
    const std::string output = waiting.readOutput();
    EXPECT_TRUE(told) << "the run through " << otherName << " did not wait: " << output;
    EXPECT_TRUE(stillWaiting) << "the run ended while the database was held";
    EXPECT_EQ(output.rfind(warning, 0), 0u) << output;
    EXPECT_NE(output.find(" is in use by another run; waiting up to 30 s\n"), std::string::npos)
        << output;
    EXPECT_EQ(waiting.wait(), 0) << output;
    EXPECT_TRUE(game.read("zem3.db") == databaseAfter());
}

}  // namespace

#endif
