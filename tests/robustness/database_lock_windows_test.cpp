// On Windows, runs of the built tool take turns on a database through a named mutex for the
// database's full path: while another holds it, a run waits about 30 s, no longer, and ends
// with "in use by another run", the database as it was.
#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>

#include "database/database_lock.h"
#include "robustness/robustness_support.h"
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
    const HANDLE held = CreateMutexA(nullptr, TRUE, databaseMutexName(otherSpelling).c_str());
    ASSERT_NE(held, nullptr);

    const auto began = std::chrono::steady_clock::now();
    const ToolResult result = runTool({"3", game.path().string()});
    const auto waited = std::chrono::steady_clock::now() - began;
    ReleaseMutex(held);
    CloseHandle(held);

    EXPECT_EQ(result.output, "ERROR: " + game.file("zem3.db") + " is in use by another run\n");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_GE(waited, std::chrono::seconds(29));
    EXPECT_LT(waited, std::chrono::seconds(60));
    EXPECT_TRUE(game.read("zem3.db") == databaseBefore());

    // Released, the same run goes through.
    const ToolResult free = runTool({"3", game.path().string()});
    EXPECT_EQ(free.exitStatus, 0) << free.output;
    EXPECT_TRUE(game.read("zem3.db") == databaseAfter());
}

}  // namespace

#endif
