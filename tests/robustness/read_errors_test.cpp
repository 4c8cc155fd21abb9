// The disk reports an I/O error while the database or the utility file is read. Under strace,
// which makes the n-th read of the one file fail with EIO, for every n until the run needs no
// more reads: the run keeps every progress line it printed before the failed read, ends with
// the file's error line and exit status 1, and leaves the database byte for byte as it was.
//
// Which progress lines come before the error follows from the bytes the successful reads
// delivered (strace logs each read): a turn's line is printed once its first 116 bytes are in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/robustness_support.h"
#include "support/run_program.h"
#include "support/strace_run.h"
#include "support/strace_skip.h"

namespace {

using namespace robustness;

#ifndef _WIN32

// A turn large enough that the database takes several reads: blocks of small pieces, and a
// payload that starts inside one block and whose rest is read on its own.
Bytes largeRecord() {
    return turnRecordBytes(
        makeTimestamp("turn of 02-17-2026"),
        {chunkBytes("DATA", 1, Bytes(150000, 0x3C)), chunkBytes("MORE", 2, Bytes(400000, 0x5A)),
         chunkBytes("TAIL", 3, Bytes(3000, 0x11))});
}

std::vector<Bytes> recordsBefore() {
    return {firstRecord(), largeRecord(), currentRecordBefore(), lastRecord()};
}

std::string turnLine(const Bytes& record) {
    // The time stamp stands at bytes 2 to 19 of the header, behind the 8-byte record prefix.
    return "\tTurn " + std::string(record.begin() + 10, record.begin() + 28) + "\n";
}

struct InjectedRun {
    ProgramResult result;
    bool injected = false;        // the n-th read happened and failed
    std::uint64_t delivered = 0;  // the bytes that the reads before it delivered
};

// Runs the tool on the game directory with the n-th read of `file` failing.
InjectedRun runWithReadError(const std::string& strace, const ScratchDirectory& game,
                             const ScratchDirectory& work, const std::string& file, int n) {
    const std::string log = work.file("strace.log");
    ProgramStart start;
    start.arguments = {strace,
                       "-qq",
                       "-o",
                       log,
                       "-P",
                       std::filesystem::canonical(game.file(file)).string(),
                       "-e",
                       "trace=read,pread64,readv,preadv",
                       "-e",
                       "inject=read,pread64,readv,preadv:error=EIO:when=" + std::to_string(n),
                       toolPath(),
                       "3",
                       game.path().string()};
    start.workingDirectory = work.path().string();
    start.timeoutSeconds = 30;
    start.environment = {noLeakCheck()};
    InjectedRun run;
    run.result = runProgram(start);
    std::ifstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("read") == std::string::npos || line.find(" = ") == std::string::npos) {
            continue;
        }
        if (line.find("INJECTED") != std::string::npos) {
            run.injected = true;
            break;
        }
        run.delivered += std::stoull(line.substr(line.rfind(" = ") + 3));
    }
    return run;
}

class ReadErrors : public testing::Test {
  protected:
    void SetUp() override {
        strace = straceOrSkip();
        if (strace.empty()) {
            return;
        }
        writeGame(game, before, utilityFile());
    }

    // The output of loading the whole database.
    std::string databaseOutput() const {
        std::string output = "Loading " + game.file("zem3.db") + "...\n";
        for (const Bytes& record : recordsBefore()) {
            output += turnLine(record);
        }
        return output + "\tTotal " + std::to_string(before.size()) + " bytes read\n";
    }

    // Makes the n-th read of `file` fail, for n = 1, 2, ... until the run needs fewer reads and
    // completes. Each failed run must print what `expectedOutput` gives for it, end with status
    // 1 and leave the database and the directory as they were; `failedReads` counts them.
    void failEachReadOf(const std::string& file,
                        const std::function<std::string(const InjectedRun&)>& expectedOutput,
                        int& failedReads) {
        for (int n = 1;; ++n) {
            ASSERT_LT(n, 100) << "the tool never stopped reading";
            const InjectedRun run = runWithReadError(strace, game, work, file, n);
            ASSERT_FALSE(run.result.timedOut);
            if (!run.injected) {
                // The run needed fewer than n reads: it completes.
                ASSERT_EQ(run.result.exitStatus, 0) << run.result.output << run.result.errorOutput;
                EXPECT_TRUE(game.read("zem3.db") == after);
                return;
            }
            ++failedReads;
            EXPECT_EQ(run.result.exitStatus, 1) << "read " << n << " failed";
            EXPECT_EQ(run.result.output, expectedOutput(run)) << "read " << n << " failed";
            EXPECT_EQ(run.result.errorOutput, "") << "read " << n << " failed";
            ASSERT_TRUE(game.read("zem3.db") == before) << "read " << n << " failed";
            ASSERT_TRUE(temporaryFiles(game.path()).empty()) << "read " << n << " failed";
        }
    }

    std::string strace;
    const Bytes before = databaseBytes(recordsBefore());
    const Bytes after =
        databaseBytes({firstRecord(), largeRecord(), currentRecordAfter(), lastRecord()});
    ScratchDirectory game;
    ScratchDirectory work;
};

TEST_F(ReadErrors, InTheDatabaseEndTheRunWithCantRead) {
    const std::string name = game.file("zem3.db");
    int failedReads = 0;
    failEachReadOf(
        "zem3.db",
        [&](const InjectedRun& run) {
            std::string expected = "Loading " + name + "...\n";
            std::uint64_t start = 15;
            for (const Bytes& record : recordsBefore()) {
                if (start + 116 <= run.delivered) {
                    expected += turnLine(record);
                }
                start += record.size();
            }
            return expected + "ERROR: can't read " + name + "\n";
        },
        failedReads);
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_GE(failedReads, 3) << "the database was read in fewer reads than it has blocks";
}

TEST_F(ReadErrors, InTheUtilityFileEndTheRunWithReadError) {
    int failedReads = 0;
    failEachReadOf(
        "util3.dat",
        [&](const InjectedRun&) {
            return databaseOutput() + "Loading " + game.file("util3.dat") +
                   "...\nERROR: read error\n\n";
        },
        failedReads);
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_GE(failedReads, 1);
}

// A colour file whose reading fails counts as found, and the lines read before the failure
// count; here the file takes one read, so the failure leaves no line or every line.
TEST_F(ReadErrors, InAColourFileEndItsReadingLikeItsEnd) {
    struct ColourFile {
        std::string name;
        std::size_t size;
    };
    for (const ColourFile& file : {ColourFile{"zem.ini", profileFile.size()},
                                   ColourFile{"zemclr3.ini", raceColorFile.size()}}) {
        for (int n = 1;; ++n) {
            ASSERT_LT(n, 10) << file.name << ": the tool never stopped reading";
            writeGame(game, before, utilityFile());
            const InjectedRun run = runWithReadError(strace, game, work, file.name, n);
            ASSERT_FALSE(run.result.timedOut);
            if (!run.injected) {
                EXPECT_GT(n, 1) << file.name << " was never read";
                break;
            }
            const bool wholeFileRead = run.delivered == file.size;
            EXPECT_TRUE(wholeFileRead || run.delivered == 0) << file.name << ", read " << n;
            EXPECT_EQ(run.result.exitStatus, 0) << file.name << ", read " << n;
            EXPECT_EQ(run.result.output,
                      databaseOutput() + "Loading " + game.file("util3.dat") +
                          "...\n\t4 minefield records, 3 high id, thereof 3 unique\nLoading " +
                          game.file("zem.ini") + "...\nLoading " + game.file("zemclr3.ini") +
                          "...\nModifying markers...\n\t2 markers carried over from previous "
                          "turn\n\tTotal 5 markers\nWriting " +
                          game.file("zem3.db") + "...\n")
                << file.name << ", read " << n;
            const Bytes expected =
                wholeFileRead ? after
                              : databaseBytes({firstRecord(), largeRecord(),
                                               currentRecordAfterWithoutColours(), lastRecord()});
            EXPECT_TRUE(game.read("zem3.db") == expected) << file.name << ", read " << n;
        }
    }
}

#else

TEST(ReadErrors, AreInjectedWithStrace) {
    GTEST_SKIP() << "read errors are injected with strace, which Windows does not have";
}

#endif

}  // namespace
