// Running out of memory ends the run with a message on standard error and a non-zero status,
// never a silent crash, and leaves the database as it was.
#include <gtest/gtest.h>

#include "support/file_bytes.h"
#include "support/run_tool.h"
#include "support/sanitizers.h"
#include "support/scratch_directory.h"
#include "support/target_command.h"

namespace {

TEST(OutOfMemory, EndsWithAMessageOnStandardErrorAndLeavesTheDatabase) {
#ifdef _WIN32
    GTEST_SKIP() << "the address space of a child can only be bounded on POSIX systems";
#endif
    if (underEmulator()) {
        GTEST_SKIP() << underEmulatorReason(emulatorLeavesAddressSpaceUnbounded);
    }
    if (underAddressSanitizer) {
        GTEST_SKIP() << "AddressSanitizer needs more address space than the bound allows";
    }
    // One chunk of 96 MiB: the file really holds it, so the reader reserves it, but the child
    // may not have that much memory.
    const Timestamp turn = makeTimestamp("turn of the test");
    const Bytes payload(96u << 20, 0x5A);
    const Bytes database = databaseBytes({turnRecordBytes(turn, {chunkBytes("DATA", 1, payload)})});
    ScratchDirectory game;
    game.write("zem3.db", database);
    game.write("util3.dat", timestampRecord(turn));

    ToolLimits limits;
    limits.addressSpaceBytes = 64u << 20;
    const ToolResult result = runTool({"3", game.path().string()}, "", limits);

    EXPECT_NE(result.exitStatus, 0);
    EXPECT_LT(result.exitStatus, 128) << "ended by a signal";
    EXPECT_EQ(result.errorOutput, "zem10k: out of memory\n");
    EXPECT_EQ(result.output,
              "Loading " + game.file("zem3.db") + "...\n\tTurn turn of the test  \n");
    EXPECT_TRUE(game.read("zem3.db") == database);
}

}  // namespace
