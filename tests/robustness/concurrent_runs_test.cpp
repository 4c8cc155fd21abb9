// Sixteen runs of the built tool started at the same moment on one game directory: they take
// turns on the database, each run after the first loads what the one before it wrote and writes
// the same bytes again, so all end with status 0 and the database is exactly what one run
// writes, with no temporary file left.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/robustness_support.h"

namespace {

using namespace robustness;

TEST(ConcurrentRuns, SixteenAtOnceEndWithStatusZeroAndTheDatabaseOfOneRun) {
    // A few MiB, so that the runs overlap while they load and save.
    const Bytes bulk(4u << 20, 0x5A);
    const auto database = [&](const Bytes& currentRecord) {
        return databaseBytes({firstRecord(), currentRecord,
                              turnRecordBytes(lastTurn, {chunkBytes("BULK", 1, bulk)})});
    };
    ScratchDirectory game;
    writeGame(game, database(currentRecordBefore()), utilityFile());

    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < 16; ++i) {
        children.push_back(startTool({"3", game.path().string()}, gate));
    }
    ::close(gate[0]);
    ::close(gate[1]);  // every child now runs the tool
    std::vector<int> statuses;
    for (const pid_t child : children) {
        statuses.push_back(waitForTool(child));
    }

    EXPECT_EQ(statuses, std::vector<int>(16, 0));
    EXPECT_TRUE(contentOf(game.path() / "zem3.db") == database(currentRecordAfter()))
        << "the database is not what one run writes";
    EXPECT_EQ(game.entries(), gameFiles);
}

}  // namespace

#endif
