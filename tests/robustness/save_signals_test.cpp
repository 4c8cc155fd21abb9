// Signals that reach the built tool while it saves a large database: SIGQUIT removes the
// temporary file as SIGINT, SIGTERM and SIGHUP do, and a signal that the tool was started with
// ignored (as nohup ignores SIGHUP) stays ignored, so the run completes. Either way the
// database is the old file or the new one, whole, and status 0 only comes with the new one.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "robustness/robustness_support.h"
#include "support/background_run.h"

namespace {

using namespace robustness;

// About 16 MiB, so that saving takes long enough for a signal to land in it.
Bytes largeDatabase(const Bytes& currentRecord) {
    return databaseBytes(
        {currentRecord, turnRecordBytes(firstTurn, {chunkBytes("BULK", 1, Bytes(16u << 20, 0x6B))}),
         lastRecord()});
}

// Waits until the run's temporary file exists; false when the run ended first.
bool waitForSaving(BackgroundRun& run, const std::filesystem::path& directory) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (run.running() && std::chrono::steady_clock::now() < deadline) {
        if (!temporaryFiles(directory).empty()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return false;
}

TEST(SaveSignals, QuitDuringTheSaveRemovesTheTemporaryFile) {
    // SIGQUIT ends the tool with a core dump; none is written.
    const rlimit noCore{0, 0};
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &noCore), 0);
    const Bytes before = largeDatabase(currentRecordBefore());
    const Bytes after = largeDatabase(currentRecordAfter());
    int quitDuringSave = 0;
    for (int run = 0; run < 10; ++run) {
        ScratchDirectory game;
        writeGame(game, before, utilityFile());
        BackgroundRun tool({toolPath(), "3", game.path().string()}, false);
        const bool saving = waitForSaving(tool, game.path());
        ::kill(tool.pid(), SIGQUIT);
        const int status = tool.wait();
        ASSERT_TRUE(status == 0 || status == 128 + SIGQUIT) << "status " << status;
        const Bytes database = contentOf(game.path() / "zem3.db");
        if (status == 0) {
            EXPECT_TRUE(database == after) << "status 0 without the new database";
        } else {
            EXPECT_TRUE(database == before) << "a stopped run changed the database";
            quitDuringSave += saving ? 1 : 0;
        }
        EXPECT_EQ(game.entries(), gameFiles) << "SIGQUIT left a temporary file";
    }
    EXPECT_GT(quitDuringSave, 0) << "no SIGQUIT reached a run while it was saving";
}

// Started as `nohup` starts a program: through a shell that ignores SIGHUP and then runs the
// tool in its own place.
TEST(SaveSignals, HangUpThatTheCallerIgnoredStaysIgnored) {
    const Bytes before = largeDatabase(currentRecordBefore());
    const Bytes after = largeDatabase(currentRecordAfter());
    for (int run = 0; run < 3; ++run) {
        ScratchDirectory game;
        writeGame(game, before, utilityFile());
        BackgroundRun tool({"/bin/sh", "-c", "trap '' HUP; exec \"$0\" \"$@\"", toolPath(), "3",
                            game.path().string()},
                           false);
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

}  // namespace

#endif
