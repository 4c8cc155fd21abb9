// Signals that reach the built tool while it saves a large database: each signal whose default
// action ends the process removes the temporary file, and a signal that the tool was started
// with ignored (as nohup ignores SIGHUP) stays ignored, so the run completes. Either way the
// database is the old file or the new one, whole, and status 0 only comes with the new one.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/background_run.h"
#include "support/robustness_support.h"
#include "support/strace_run.h"
#include "support/strace_skip.h"
#include "support/system_extras.h"
#include "support/target_command.h"

namespace {

using namespace robustness;

struct EndingSignal {
    int number;  // 0: a signal that the build does not have
    const char* name;
};

// The first and the last of the real-time signals, where the build has them (cmake's
// ZEM10K_HAVE_REALTIME_SIGNALS); else 0.
#if ZEM10K_HAVE_REALTIME_SIGNALS
int firstRealTimeSignal() {
    return SIGRTMIN;
}
int lastRealTimeSignal() {
    return SIGRTMAX;
}
#else
int firstRealTimeSignal() {
    return 0;
}
int lastRealTimeSignal() {
    return 0;
}
#endif

class SignalDuringTheSave : public testing::TestWithParam<EndingSignal> {};

TEST_P(SignalDuringTheSave, RemovesTheTemporaryFile) {
    const int signalNumber = GetParam().number;
    if (signalNumber == 0) {
        GTEST_SKIP() << withoutRealTimeSignals;
    }
    if (underEmulator() && signalNumber >= 63) {
        GTEST_SKIP() << underEmulatorReason(emulatorCannotRaiseLastSignals);
    }
    // SIGQUIT and SIGXCPU end the tool with a core dump; none is written.
    const rlimit noCore{0, 0};
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &noCore), 0);
    const Bytes before = largeDatabase(currentRecordBefore());
    const Bytes after = largeDatabase(currentRecordAfter());
    int signalDuringSave = 0;
    for (int run = 0; run < 10; ++run) {
        ScratchDirectory game;
        writeGame(game, before, utilityFile());
        BackgroundRun tool({toolPath(), "3", game.path().string()}, BackgroundOutput::nullDevice);
        const bool saving = waitForSaving(tool, game.path());
        ::kill(tool.pid(), signalNumber);
        const int status = tool.wait();
        ASSERT_TRUE(status == 0 || status == 128 + signalNumber) << "status " << status;
        const Bytes database = contentOf(game.path() / "zem3.db");
        if (status == 0) {
            EXPECT_TRUE(database == after) << "status 0 without the new database";
        } else {
            EXPECT_TRUE(database == before) << "a stopped run changed the database";
            signalDuringSave += saving ? 1 : 0;
        }
        ASSERT_EQ(game.entries(), gameFiles) << GetParam().name << " left a temporary file (run "
                                             << run << ", status " << status << ")";
    }
    EXPECT_GT(signalDuringSave, 0)
        << "no " << GetParam().name << " reached a run while it was saving";
}

// SIGTERM is tried many times in the interrupted save's test; these are the other signals that
// end the process and that a user or the system sends (SIGXCPU, say, when a CPU time limit runs
// out), and the real-time signals, which all end it.
INSTANTIATE_TEST_SUITE_P(
    Signals, SignalDuringTheSave,
    testing::Values(EndingSignal{SIGINT, "SIGINT"}, EndingSignal{SIGHUP, "SIGHUP"},
                    EndingSignal{SIGQUIT, "SIGQUIT"}, EndingSignal{SIGALRM, "SIGALRM"},
                    EndingSignal{SIGUSR1, "SIGUSR1"}, EndingSignal{SIGUSR2, "SIGUSR2"},
                    EndingSignal{SIGXCPU, "SIGXCPU"}, EndingSignal{SIGVTALRM, "SIGVTALRM"},
                    EndingSignal{SIGPROF, "SIGPROF"},
                    EndingSignal{firstRealTimeSignal(), "SIGRTMIN"},
                    EndingSignal{lastRealTimeSignal(), "SIGRTMAX"}),
    [](const testing::TestParamInfo<EndingSignal>& info) {
        return std::string(info.param.name + 3);
    });

// Started as `nohup` starts a program: through a shell that ignores SIGHUP and then runs the
// tool in its own place.
TEST(SaveSignals, HangUpThatTheCallerIgnoredStaysIgnored) {
    const Bytes before = largeDatabase(currentRecordBefore());
    const Bytes after = largeDatabase(currentRecordAfter());
    for (int run = 0; run < 3; ++run) {
        ScratchDirectory game;
        writeGame(game, before, utilityFile());
        std::vector<std::string> command = {"/bin/sh", "-c", "trap '' HUP; exec \"$0\" \"$@\""};
        for (const std::string& word : targetCommand({toolPath(), "3", game.path().string()})) {
            command.push_back(word);
        }
        BackgroundRun tool(command, BackgroundOutput::nullDevice);
        const bool saving = waitForSaving(tool, game.path());
        for (int signal = 0; signal < 5 && tool.running(); ++signal) {
            ::kill(tool.pid(), SIGHUP);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        EXPECT_TRUE(saving) << "the run ended before it saved";
        EXPECT_EQ(tool.wait(), 0) << "SIGHUP stopped a run that was started with it ignored";
        EXPECT_TRUE(contentOf(game.path() / "zem3.db") == after);
        EXPECT_EQ(game.entries(), gameFiles);
    }
}

#if defined(__linux__)

// The process that a tracer started: the first child listed for it.
pid_t tracedChild(pid_t tracer) {
    std::ifstream children("/proc/" + std::to_string(tracer) + "/task/" + std::to_string(tracer) +
                           "/children");
    long child = -1;
    return children >> child ? static_cast<pid_t>(child) : -1;
}

// SIGTERM while the rename is under way: strace holds the return of the rename for 1.5 s, and
// the test sends the signal to the tool once the new database is in place. From just before
// the rename the ending signals wait for the end of the run, so it ends with status 0. The same
// for the first real-time signal, where the build has them.
TEST(SaveSignals, TerminationWhileTheRenameIsUnderWayWaitsForTheEnd) {
    const std::string strace = straceOrSkip();
    if (strace.empty()) {
        return;
    }
    std::vector<EndingSignal> signals = {{SIGTERM, "SIGTERM"}};
    if (firstRealTimeSignal() != 0) {
        signals.push_back({firstRealTimeSignal(), "SIGRTMIN"});
    }
    for (const EndingSignal& ending : signals) {
        SCOPED_TRACE(ending.name);
        ScratchDirectory game;
        writeGame(game, databaseBefore(), utilityFile());
        BackgroundRun tool({"/usr/bin/env", noLeakCheck(), strace, "-f", "-qq", "-o", "/dev/null",
                            "-e", "trace=rename,renameat,renameat2", "-e",
                            "inject=rename,renameat,renameat2:delay_exit=1500000", toolPath(), "3",
                            game.path().string()},
                           BackgroundOutput::nullDevice);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool renamed = false;
        while (tool.running() && std::chrono::steady_clock::now() < deadline) {
            if (contentOf(game.path() / "zem3.db") == databaseAfter()) {
                renamed = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(renamed) << "the new database never appeared while the run went on";
        const pid_t child = tracedChild(tool.pid());
        ASSERT_GT(child, 0) << "the tool under strace cannot be found";
        ASSERT_EQ(::kill(child, ending.number), 0);

        EXPECT_EQ(tool.wait(), 0) << ending.name << " stopped a run whose rename was under way";
        EXPECT_TRUE(contentOf(game.path() / "zem3.db") == databaseAfter());
        EXPECT_EQ(game.entries(), gameFiles);
    }
}

#endif

}  // namespace

#endif
