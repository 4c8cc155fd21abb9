// Console control events that reach the built tool while it saves a large database on Windows:
// a Ctrl-Break or Ctrl-C that comes before the rename ends the run with the temporary file
// removed and the database as it was (the status of a process ended by Ctrl-C); one that comes
// later lets the run finish with status 0 and the new database. A Ctrl-C that the tool was
// started with disabled (a new process group disables it) stays disabled, so the run completes.
// The test has a console of its own, on which it sends the events; it handles its own Ctrl-C.
#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/case_name.h"
#include "support/robustness_support.h"
#include "support/run_tool.h"
#include "support/test_console_windows.h"
#include "support/windows_start.h"

namespace {

using namespace robustness;

// 128 + the low bits of STATUS_CONTROL_C_EXIT, as exitStatusOf gives it.
constexpr int endedByControlEvent = 128 + (STATUS_CONTROL_C_EXIT & 0x7F);

// A console of this test's own, shared with the tools it starts; once per process.
void haveAConsole() {
    ASSERT_TRUE(haveATestConsole())
        << "no console for the control events (error " << GetLastError() << ")";
}

// The tool started on the game, its standard streams on the null device.
class StartedTool {
  public:
    StartedTool(const ScratchDirectory& game, DWORD creationFlags) {
        SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        null = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &inherited, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (null == INVALID_HANDLE_VALUE) {
            throw std::runtime_error("cannot open NUL");
        }
        process = startProcess(toolPath(), {"3", game.path().string()}, "", null, null, null,
                               creationFlags);
    }
    ~StartedTool() {
        if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
            TerminateProcess(process, 1);
            WaitForSingleObject(process, 10000);
        }
        CloseHandle(process);
        CloseHandle(null);
    }
    StartedTool(const StartedTool&) = delete;
    StartedTool& operator=(const StartedTool&) = delete;

    DWORD id() const { return GetProcessId(process); }
    bool running() const { return WaitForSingleObject(process, 0) == WAIT_TIMEOUT; }
    // The exit status; -1 when the tool still runs after two minutes.
    int wait() const {
        return WaitForSingleObject(process, 120000) == WAIT_OBJECT_0 ? exitStatusOf(process) : -1;
    }

  private:
    HANDLE null = INVALID_HANDLE_VALUE;
    HANDLE process = nullptr;
};

struct ControlCase {
    const char* name;
    DWORD creationFlags;
    DWORD event;
    bool toTheToolAlone;  // to the tool's process group; else to every process on the console
    bool ends;            // whether the event may end the run
};

class ControlEventToTheTool : public testing::TestWithParam<ControlCase> {};

TEST_P(ControlEventToTheTool, RemovesTheTemporaryFileOrLetsTheSaveFinish) {
    const ControlCase& control = GetParam();
    haveAConsole();
    const Bytes before = largeDatabase(currentRecordBefore());
    const Bytes after = largeDatabase(currentRecordAfter());
    int endedWhileSaving = 0;
    for (int run = 0; run < 8; ++run) {
        ScratchDirectory game;
        writeGame(game, before, utilityFile());
        const StartedTool tool(game, control.creationFlags);
        const bool saving = waitForSaving(tool, game.path());
        if (!GenerateConsoleCtrlEvent(control.event, control.toTheToolAlone ? tool.id() : 0)) {
            // Wine delivers CTRL_C_EVENT alone.
            GTEST_SKIP() << "the system does not send " << control.name << " (error "
                         << GetLastError() << ")";
        }
        const int status = tool.wait();
        ASSERT_TRUE(status == 0 || (control.ends && status == endedByControlEvent))
            << "status " << status << " (run " << run << ")";
        const Bytes database = contentOf(game.path() / "zem3.db");
        if (status == 0) {
            EXPECT_TRUE(database == after) << "status 0 without the new database";
        } else {
            EXPECT_TRUE(database == before) << "an ended run changed the database";
            endedWhileSaving += saving ? 1 : 0;
        }
        ASSERT_EQ(game.entries(), gameFiles) << control.name << " left a temporary file (run "
                                             << run << ", status " << status << ")";
    }
    if (control.ends) {
        EXPECT_GT(endedWhileSaving, 0) << "no " << control.name << " ended a run while it saved";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Events, ControlEventToTheTool,
    testing::Values(ControlCase{"BreakToAProcessGroupOfItsOwn", CREATE_NEW_PROCESS_GROUP,
                                CTRL_BREAK_EVENT, true, true},
                    ControlCase{"InterruptToTheWholeConsole", 0, CTRL_C_EVENT, false, true},
                    // As a program that the caller started with SIGINT ignored: a new process group
                    // starts with Ctrl-C disabled, and it stays so.
                    ControlCase{"InterruptThatANewProcessGroupDisabled", CREATE_NEW_PROCESS_GROUP,
                                CTRL_C_EVENT, true, false}),
    caseName);

}  // namespace

#endif
