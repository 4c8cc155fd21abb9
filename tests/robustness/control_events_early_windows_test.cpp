// A Ctrl-C that reaches the built tool on Windows before it saves ends the run as one during the
// save does: with the status of a process ended by Ctrl-C and the database as it was, while the
// run loads (held up by its standard output, a pipe that the test does not read yet, which the
// "\tTurn " lines of a database of many turns fill) and while it waits for another run (whose
// mutex the test holds). The test has a console of its own, shared with the tool, and sends
// the event to every process on it; it handles its own Ctrl-C.
#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_locking_windows.h"
#include "support/background_run.h"
#include "support/case_name.h"
#include "support/robustness_support.h"
#include "support/run_tool.h"
#include "support/test_console_windows.h"
#include "support/windows_start.h"

namespace {

using namespace robustness;

// A console of this test's own, shared with the tools it starts; once per process.
void haveAConsole() {
    ASSERT_TRUE(haveATestConsole())
        << "no console for the control events (error " << GetLastError() << ")";
}

// What every pipe holds at least before its writer waits.
constexpr std::size_t heldOutput = 4000;

// Where the run is when the event comes: started on `game` and held there by the test, or
// false when it was not held.
struct Moment {
    const char* name;
    Bytes (*database)();
    bool (*holdUp)(const ScratchDirectory& game, BackgroundRun& tool);
};

bool whileLoading(const ScratchDirectory&, BackgroundRun& tool) {
    return tool.waitForUnreadOutput(heldOutput, std::chrono::seconds(60));
}

bool whileWaitingForAnotherRun(const ScratchDirectory&, BackgroundRun& tool) {
    const std::string warning = "warning: ";
    return tool.waitForUnreadOutput(warning.size(), std::chrono::seconds(20));
}

class ControlEventBeforeTheSave : public testing::TestWithParam<Moment> {};

TEST_P(ControlEventBeforeTheSave, EndsTheRunAsCtrlCDoesAndLeavesTheDatabase) {
    const Moment& moment = GetParam();
    haveAConsole();
    ScratchDirectory game;
    const Bytes before = moment.database();
    writeGame(game, before, utilityFile());
    // Another run's, for the run that waits for it; no other run takes it.
    const HANDLE otherRun =
        CreateMutexA(nullptr, TRUE, fileMutexName(game.file("zem3.db")).c_str());
    ASSERT_NE(otherRun, nullptr);
    if (moment.holdUp != whileWaitingForAnotherRun) {
        ReleaseMutex(otherRun);
    }
    BackgroundRun tool({toolPath(), "3", game.path().string()}, BackgroundOutput::pipe);
    const bool heldUp = moment.holdUp(game, tool);
    const bool sent = heldUp && tool.running() && GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
    // The run ends by itself; the output is read only after that, or after 20 s, so that a run
    // that the event did not end cannot have gone on by itself.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (tool.running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const bool endedByItself = !tool.running();
    if (moment.holdUp == whileWaitingForAnotherRun) {
        ReleaseMutex(otherRun);
    }
    CloseHandle(otherRun);
    const std::string output = tool.readOutput();
    const int status = tool.wait();
    ASSERT_TRUE(heldUp) << "the run was not held up " << moment.name << ": " << output;
    ASSERT_TRUE(sent) << "no Ctrl-C sent (error " << GetLastError() << ")";
    EXPECT_TRUE(endedByItself) << "the run went on after the Ctrl-C";
    EXPECT_EQ(status, endedByControlEvent) << output.substr(0, 200);
    EXPECT_TRUE(game.read("zem3.db") == before) << "the database changed";
    EXPECT_EQ(game.entries(), gameFiles);
}

INSTANTIATE_TEST_SUITE_P(Moments, ControlEventBeforeTheSave,
                         testing::Values(Moment{"WhileLoading", databaseOfManyTurns, whileLoading},
                                         Moment{"WhileWaitingForAnotherRun", databaseBefore,
                                                whileWaitingForAnotherRun}),
                         caseName);

}  // namespace

#endif
