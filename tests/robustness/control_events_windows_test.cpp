// Console control events that reach the built tool while it saves a large database on Windows:
// a Ctrl-Break or Ctrl-C that comes before the rename ends the run with the temporary file
// removed and the database as it was (the status of a process ended by Ctrl-C); one that comes
// later lets the run finish with status 0 and the new database; with standard output to a file,
// a run that the event ended keeps every line that it printed. A Ctrl-C that the tool was
// started with disabled (a new process group disables it) stays disabled, so the run completes.
// A crash, or a Ctrl-C while the write hangs, leaves no temporary file either.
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
#include "support/wide_files_windows.h"
#include "support/windows_start.h"

namespace {

using namespace robustness;

// A console of this test's own, shared with the tools it starts; once per process.
void haveAConsole() {
    ASSERT_TRUE(haveATestConsole())
        << "no console for the control events (error " << GetLastError() << ")";
}

// The tool started on the game, its standard streams on the null device, or its standard
// output into a new file at `outputFile` where one is named.
class StartedTool {
  public:
    StartedTool(const ScratchDirectory& game, DWORD creationFlags,
                const std::string& outputFile = "") {
        SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        null = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &inherited, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (null == INVALID_HANDLE_VALUE) {
            throw std::runtime_error("cannot open NUL");
        }
        if (!outputFile.empty()) {
            output = CreateFileW(longForm(outputFile).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                 &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (output == INVALID_HANDLE_VALUE) {
                CloseHandle(null);
                throw std::runtime_error("cannot create " + outputFile);
            }
        }
        process = startProcess(toolPath(), {"3", game.path().string()}, "", null,
                               output == INVALID_HANDLE_VALUE ? null : output, null, creationFlags);
    }
    ~StartedTool() {
        if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
            TerminateProcess(process, 1);
            WaitForSingleObject(process, 10000);
        }
        CloseHandle(process);
        CloseHandle(null);
        if (output != INVALID_HANDLE_VALUE) {
            CloseHandle(output);
        }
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
    HANDLE output = INVALID_HANDLE_VALUE;
    HANDLE process = nullptr;
};

struct ControlCase {
    const char* name;
    DWORD creationFlags;
    DWORD event;
    bool toTheToolAlone;  // to the tool's process group; else to every process on the console
    bool ends;            // whether the event may end the run
    // Standard output into a file, which a run that the event ended holds whole: every line
    // printed before the end (else the null device).
    bool outputToAFile = false;
};

class ControlEventToTheTool : public testing::TestWithParam<ControlCase> {};

TEST_P(ControlEventToTheTool, RemovesTheTemporaryFileOrLetsTheSaveFinish) {
    const ControlCase& control = GetParam();
    haveAConsole();
    const Bytes before = largeDatabase(currentRecordBefore());
    const Bytes after = largeDatabase(currentRecordAfter());
    // The output of a run that nothing ends, whose lines all come before the save ends.
    ScratchDirectory plainGame;
    writeGame(plainGame, before, utilityFile());
    const ToolResult plain = runTool({"3", plainGame.path().string()});
    ASSERT_EQ(plain.exitStatus, 0) << plain.output;
    int endedWhileSaving = 0;
    for (int run = 0; run < 8; ++run) {
        ScratchDirectory game;
        writeGame(game, before, utilityFile());
        ScratchDirectory outputPlace;
        const std::string outputFile =
            control.outputToAFile ? outputPlace.path().string() + "\\output.txt" : "";
        const StartedTool tool(game, control.creationFlags, outputFile);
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
            if (control.outputToAFile && saving) {
                const Bytes output = readFileAt(outputFile);
                EXPECT_EQ(std::string(output.begin(), output.end()),
                          replaced(plain.output, plainGame.path().string(), game.path().string()))
                    << "the lines printed before the end were lost (run " << run << ")";
            }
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
                    ControlCase{"InterruptWithTheOutputToAFile", 0, CTRL_C_EVENT, false, true,
                                true},
                    // As a program that the caller started with SIGINT ignored: a new process group
                    // starts with Ctrl-C disabled, and it stays so.
                    ControlCase{"InterruptThatANewProcessGroupDisabled", CREATE_NEW_PROCESS_GROUP,
                                CTRL_C_EVENT, true, false}),
    caseName);

// A save that ends in the middle of its write, through the platform's own clean-up
// (zem10k_pending_save): a crash, which comes to the C runtime's SIGABRT, an exit, whose clean-up
// runs from atexit, and a Ctrl-C while the write hangs, after which the control handler's wait
// for the main thread runs out and it stops that thread and removes the file itself; each closes
// the file first, which Windows cannot remove while it is open, and leaves nothing behind.
struct WriteEnd {
    const char* name;
    const char* mode;  // of zem10k_pending_save
    bool interrupt;    // a Ctrl-C to the whole console once the file is there
    int status;
};

class EndDuringTheWrite : public testing::TestWithParam<WriteEnd> {};

TEST_P(EndDuringTheWrite, LeavesNoTemporaryFile) {
    const WriteEnd& end = GetParam();
    haveAConsole();
    ScratchDirectory place;
    const std::string entry = "zem3.db.4242-1.tmp";
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE null =
        CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherited, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(null, INVALID_HANDLE_VALUE);
    const HANDLE process =
        startProcess(ZEM10K_PENDING_SAVE_PATH, {end.mode, place.path().string() + "\\", entry}, "",
                     null, null, null);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool written = false;
    while (!written && WaitForSingleObject(process, 0) == WAIT_TIMEOUT &&
           std::chrono::steady_clock::now() < deadline) {
        written = place.exists(entry);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (end.interrupt) {
        EXPECT_TRUE(written) << "the save ended before its file was there";
        EXPECT_NE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0), 0) << GetLastError();
    }
    const bool ended = WaitForSingleObject(process, 60000) == WAIT_OBJECT_0;
    if (!ended) {
        TerminateProcess(process, 1);
        WaitForSingleObject(process, 10000);
    }
    const int status = exitStatusOf(process);
    CloseHandle(process);
    CloseHandle(null);
    ASSERT_TRUE(ended) << "the save did not end within a minute";
    EXPECT_EQ(status, end.status);
    EXPECT_EQ(place.entries(), std::vector<std::string>{}) << "the temporary file stayed";
}

INSTANTIATE_TEST_SUITE_P(Ends, EndDuringTheWrite,
                         testing::Values(WriteEnd{"Crash", "abort", false, 3},
                                         WriteEnd{"ExitFromInsideTheSave", "exit", false, 5},
                                         WriteEnd{"InterruptWhileTheWriteHangs", "hang", true,
                                                  endedByControlEvent}),
                         caseName);

}  // namespace

#endif
