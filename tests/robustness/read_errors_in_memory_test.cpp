// The disk reports an I/O error while the database or the utility file is read, in-process
// through a file system in memory that makes the n-th read of the one file fail, for every n
// until the run needs no more reads; also with reads that deliver fewer bytes than asked. The
// run keeps every progress line it printed before the failed read, ends with the file's error
// line, and leaves the database byte for byte as it was. (read_errors_test does the same to the
// built tool under strace, as the proof that the system's reads behave so.)
//
// Which progress lines come before the error follows from the bytes the successful reads
// delivered: a turn's line is printed once its first 116 bytes are in.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/faulty_platform.h"
#include "support/memory_game.h"

namespace {

using namespace robustness;

// A turn large enough that the database takes several reads: blocks of small pieces, and a
// payload that starts inside one block and whose rest is read on its own.
Bytes largeRecord() {
    return turnRecordBytes(
        makeTimestamp("turn of 02-17-2026"),
        {chunkBytes("DATA", 1, Bytes(150000, 0x3C)), chunkBytes("MORE", 2, Bytes(400000, 0x5A)),
         chunkBytes("TAIL", 3, Bytes(3000, 0x11))});
}

std::vector<Bytes> recordsWithALargeOne() {
    return {firstRecord(), largeRecord(), currentRecordBefore(), lastRecord()};
}

// What the run prints when a read of the database fails after `delivered` bytes.
std::string databaseFailure(std::uint64_t delivered) {
    std::string expected = "Loading " + inGame("zem3.db") + "...\n";
    std::uint64_t start = 15;
    for (const Bytes& record : recordsWithALargeOne()) {
        if (start + 116 <= delivered) {
            expected += turnLine(record);
        }
        start += record.size();
    }
    return expected + "ERROR: can't read " + inGame("zem3.db") + "\n";
}

std::string utilityFailure(std::uint64_t) {
    return databaseOutput(recordsWithALargeOne()) + "Loading " + inGame("util3.dat") +
           "...\nERROR: read error\n\n";
}

struct ReadErrorCase {
    const char* name;
    std::string file;        // of the game directory
    std::size_t readAtMost;  // bytes per read; 0: as many as asked
    std::string failure;     // the message of the run that a read of it ends
    std::string (*output)(std::uint64_t delivered);
    int fewestFailedReads;
};

class ReadErrorsInMemory : public testing::TestWithParam<ReadErrorCase> {};

TEST_P(ReadErrorsInMemory, EndTheRunWithTheFilesErrorAndLeaveTheDatabase) {
    const ReadErrorCase& testCase = GetParam();
    const Bytes before = databaseBytes(recordsWithALargeOne());
    const Bytes after =
        databaseBytes({firstRecord(), largeRecord(), currentRecordAfter(), lastRecord()});
    int failedReads = 0;
    for (int n = 1;; ++n) {
        ASSERT_LT(n, 1000) << "the run never stopped reading";
        SCOPED_TRACE("read " + std::to_string(n) + " fails");
        MemoryFileSystem files;
        putGame(files, before, utilityFile());
        FaultyPlatform faults(files.platform());
        if (testCase.readAtMost > 0) {
            faults.readAtMost(testCase.readAtMost);
        }
        faults.failRead(inGame(testCase.file), n);
        const MemoryRun run = runGame(faults.platform());
        if (!faults.readFailed()) {
            // The run needed fewer than n reads: it completes.
            ASSERT_EQ(run.failure, "") << run.output;
            EXPECT_EQ(run.output, databaseOutput(recordsWithALargeOne()) + utilityOutput() +
                                      colourOutput() + markersAndWriting());
            EXPECT_TRUE(files.bytes(inGame("zem3.db")) == after);
            break;
        }
        ++failedReads;
        EXPECT_EQ(run.failure, testCase.failure);
        EXPECT_EQ(run.output, testCase.output(faults.bytesReadOf(inGame(testCase.file))));
        ASSERT_TRUE(files.bytes(inGame("zem3.db")) == before);
        ASSERT_EQ(files.entries(memoryGame), gameFiles);
        EXPECT_EQ(files.openHandles(), 0u);
    }
    EXPECT_GE(failedReads, testCase.fewestFailedReads);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadErrorsInMemory,
    testing::Values(
        // Blocks of 256 KiB, and the large payload's rest straight into its place.
        ReadErrorCase{"Database", "zem3.db", 0, "can't read " + inGame("zem3.db"), databaseFailure,
                      3},
        ReadErrorCase{"DatabaseInShortReads", "zem3.db", 4096, "can't read " + inGame("zem3.db"),
                      databaseFailure, 130},
        ReadErrorCase{"UtilityFile", "util3.dat", 0, "read error\n", utilityFailure, 2},
        ReadErrorCase{"UtilityFileInShortReads", "util3.dat", 5, "read error\n", utilityFailure,
                      20}),
    caseName);

}  // namespace
