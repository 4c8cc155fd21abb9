// Whole runs of the built tool on small hand-built game directories: the exact output, the
// exit status, and the rewritten database byte for byte against one built here field by field.
// The database has three turns; the utility file names the middle one, so the turns before and
// behind it show that only the current turn changes.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/file_bytes.h"
#include "support/run_tool.h"
#include "support/scratch_directory.h"

namespace {

const Timestamp turn1 = makeTimestamp("01-05-2026 turn 1");
const Timestamp turn2 = makeTimestamp("01-06-2026 turn 2");
const Timestamp turn3 = makeTimestamp("01-07-2026 turn 3");
const Timestamp strangeTurn = makeTimestamp("01-08-2026 turn 4");

// Race 3 is OWN (3), race 5 ENEMY (12); every other race has the default colour 4.
const std::string profileFile = "[Profiles]\r\nPROFILE OWN,3\r\nPROFILE ENEMY,12\r\n";
const std::string raceColorFile = "RACECOLOR3=OWN\r\nRACECOLOR5=ENEMY\r\nRACECOLOR9=NONE\r\n";

// The minefields of the current turn: ids 700, 501 and 650 in this order, a low id 500, and
// records of other types in between.
const Bytes minefields = concat({
    utilityRecord(7, ByteWriter().text("not a minefield")),
    timestampRecord(turn2),
    minefieldRecord(700, 100, 200, 5, 100),
    minefieldRecord(500, 1, 1, 3, 1),
    minefieldRecord(501, -5, 7, 3, 15),
    utilityRecord(42, {}),
    minefieldRecord(650, 32767, -32768, 9, -4),
});
const std::string minefieldsSummary = "\t4 minefield records, 3 high id, thereof 3 unique\n";

// The markers made of them, in id order, with and without the colour files.
const Bytes coloredMarkers = concat({markerBytes(0x0307, 0xFFFB, 7, 0, 4711, 3),
                                     markerBytes(0x0407, 0x7FFF, 0x8000, 0, 4711, 0),
                                     markerBytes(0x0C07, 100, 200, 0, 4711, 10)});
const Bytes defaultColorMarkers = concat({markerBytes(0x0407, 0xFFFB, 7, 0, 4711, 3),
                                          markerBytes(0x0407, 0x7FFF, 0x8000, 0, 4711, 0),
                                          markerBytes(0x0407, 100, 200, 0, 4711, 10)});

// A utility file of the current turn without a single high id.
const Bytes lowIdsOnly = concat({timestampRecord(turn2), minefieldRecord(12, 3, 4, 5, 6)});
const std::string lowIdsOnlySummary = "\t1 minefield records, 0 high id, thereof 0 unique\n";

// Markers already in a chunk: of other origin, and of an earlier run (word 4 is 4711).
const Bytes foreignA = markerBytes(0x0A07, 1, 2, 3, 4, 5);
const Bytes foreignB = markerBytes(0x1267, 0x1267, 0x1267, 0x1267, 0x6712, 0x1267);
const Bytes ownOld = markerBytes(0x0307, 555, 666, 0, 4711, 7);
const Bytes trailing = ByteWriter().text("tail").u16(4711).u8(0);

const Bytes infoChunk = chunkBytes("INFO", 2, ByteWriter().text("turn information"));
const Bytes shipChunk = chunkBytes("SHIP", -3, ByteWriter().fill(40, 0xC3));

// The turns around the current one, each with a "MARK" chunk that must not be touched.
const Bytes turn1Record =
    turnRecordBytes(turn1, {chunkBytes("DATA", 1, ByteWriter().text("first")),
                            chunkBytes("MARK", 2, concat({foreignA, ownOld}))});
const Bytes turn3Record =
    turnRecordBytes(turn3, {chunkBytes("MARK", 1, ownOld), chunkBytes("EMPT", 0, {})});

Bytes databaseWithTurn2(const std::vector<Bytes>& turn2Chunks) {
    return databaseBytes({turn1Record, turnRecordBytes(turn2, turn2Chunks), turn3Record});
}

Bytes repeat(const Bytes& part, std::size_t times) {
    Bytes all;
    for (std::size_t i = 0; i < times; ++i) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

std::string turnText(const Timestamp& timestamp) {
    return std::string(timestamp.begin(), timestamp.end());
}

std::string modifyingLines(int carriedOver, int total) {
    return "Modifying markers...\n\t" + std::to_string(carriedOver) +
           " markers carried over from previous turn\n\tTotal " + std::to_string(total) +
           " markers\n";
}

class MarkerRun : public testing::Test {
  protected:
    void writeGame(const Bytes& database, const Bytes& utility, bool withColorFiles = true) {
        game.write("zem3.db", database);
        game.write("util3.dat", utility);
        if (withColorFiles) {
            game.write("zem.ini", profileFile);
            game.write("zemclr3.ini", raceColorFile);
        }
    }

    // From an empty working directory, so the colour files are found in the game directory
    // or not at all.
    ToolResult run() const { return runTool({"3", game.path().string()}, working.path().string()); }

    // What a run prints before its marker lines, for this database on disk.
    std::string loadingLines(const Bytes& database, const std::string& utilitySummary,
                             bool withColorFiles = true) const {
        std::string lines = "Loading " + game.file("zem3.db") + "...\n";
        for (const Timestamp& turn : {turn1, turn2, turn3}) {
            lines += "\tTurn " + turnText(turn) + "\n";
        }
        lines += "\tTotal " + std::to_string(database.size()) + " bytes read\n";
        lines += "Loading " + game.file("util3.dat") + "...\n" + utilitySummary;
        if (withColorFiles) {
            lines += "Loading " + game.file("zem.ini") + "...\nLoading " +
                     game.file("zemclr3.ini") + "...\n";
        } else {
            lines += "warning: ZEM.INI not found, assuming defaults\n";
        }
        return lines;
    }

    std::string writingLine() const { return "Writing " + game.file("zem3.db") + "...\n"; }

    std::vector<std::string> gameFiles(bool withColorFiles) const {
        if (withColorFiles) {
            return {"util3.dat", "zem.ini", "zem3.db", "zemclr3.ini"};
        }
        return {"util3.dat", "zem3.db"};
    }

    ScratchDirectory game;
    ScratchDirectory working;
};

// ---- runs that rewrite the database

struct RewriteCase {
    const char* name;
    bool withColorFiles;
    Bytes utility;
    std::string utilitySummary;
    std::vector<Bytes> turn2Before;
    std::vector<Bytes> turn2After;
    std::string markerLines;  // of the first run
    int markersKept;          // foreign markers in the chunk after the first run
    int markersTotal;
};

class MarkerRunRewrite : public MarkerRun, public testing::WithParamInterface<RewriteCase> {};

TEST_P(MarkerRunRewrite, ChangesOnlyTheMarkChunkOfTheCurrentTurn) {
    const RewriteCase& c = GetParam();
    const Bytes before = databaseWithTurn2(c.turn2Before);
    writeGame(before, c.utility, c.withColorFiles);

    const ToolResult result = run();

    EXPECT_EQ(result.output, loadingLines(before, c.utilitySummary, c.withColorFiles) +
                                 c.markerLines + writingLine());
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.errorOutput, "");
    EXPECT_TRUE(game.read("zem3.db") == databaseWithTurn2(c.turn2After))
        << "the rewritten database differs from the expected bytes";
    EXPECT_EQ(game.entries(), gameFiles(c.withColorFiles)) << "a file was left or removed";
}

TEST_P(MarkerRunRewrite, SecondRunLeavesTheDatabaseAsTheFirstLeftIt) {
    const RewriteCase& c = GetParam();
    writeGame(databaseWithTurn2(c.turn2Before), c.utility, c.withColorFiles);
    ASSERT_EQ(run().exitStatus, 0);
    const Bytes afterFirst = game.read("zem3.db");

    const ToolResult second = run();

    EXPECT_EQ(second.output, loadingLines(afterFirst, c.utilitySummary, c.withColorFiles) +
                                 modifyingLines(c.markersKept, c.markersTotal) + writingLine());
    EXPECT_EQ(second.exitStatus, 0);
    EXPECT_TRUE(game.read("zem3.db") == afterFirst) << "the second run changed the database";
}

INSTANTIATE_TEST_SUITE_P(
    GameDirectories, MarkerRunRewrite,
    testing::Values(
        // no "MARK" chunk in the current turn: a new one behind its other chunks
        RewriteCase{"CreatesTheChunkLast",
                    true,
                    minefields,
                    minefieldsSummary,
                    {infoChunk, shipChunk},
                    {infoChunk, shipChunk, chunkBytes("MARK", 3, coloredMarkers)},
                    "Creating new markers...\n\tTotal 3 markers\n",
                    0,
                    3},
        RewriteCase{"CreatesTheChunkInAnEmptyTurn",
                    true,
                    minefields,
                    minefieldsSummary,
                    {},
                    {chunkBytes("MARK", 3, coloredMarkers)},
                    "Creating new markers...\n\tTotal 3 markers\n",
                    0,
                    3},
        // an existing chunk keeps its place, its foreign markers and its trailing bytes
        RewriteCase{"UpdatesTheChunkInPlace",
                    true,
                    minefields,
                    minefieldsSummary,
                    {infoChunk,
                     chunkBytes("MARK", 4, concat({foreignA, ownOld, foreignB, ownOld, trailing})),
                     shipChunk},
                    {infoChunk,
                     chunkBytes("MARK", 5, concat({foreignA, foreignB, coloredMarkers, trailing})),
                     shipChunk},
                    modifyingLines(2, 5),
                    2,
                    5},
        RewriteCase{"EmptyTableCreatesAnEmptyChunk",
                    true,
                    lowIdsOnly,
                    lowIdsOnlySummary,
                    {infoChunk},
                    {infoChunk, chunkBytes("MARK", 0, {})},
                    "Creating new markers...\n\tTotal 0 markers\n",
                    0,
                    0},
        RewriteCase{
            "EmptyTableDropsOwnMarkersOnly",
            true,
            lowIdsOnly,
            lowIdsOnlySummary,
            {chunkBytes("MARK", 3, concat({ownOld, foreignB, ownOld, trailing})), infoChunk},
            {chunkBytes("MARK", 1, concat({foreignB, trailing})), infoChunk},
            modifyingLines(1, 1),
            1,
            1},
        // without colour files every race has the default colour 4
        RewriteCase{"NoColorFiles",
                    false,
                    minefields,
                    minefieldsSummary,
                    {shipChunk},
                    {shipChunk, chunkBytes("MARK", 3, defaultColorMarkers)},
                    "Creating new markers...\n\tTotal 3 markers\n",
                    0,
                    3}),
    caseName);

// ---- runs that end with an error and leave the database as it was

struct FailureCase {
    const char* name;
    Bytes utility;
    std::string utilitySummary;
    std::vector<Bytes> turn2Chunks;
    std::string ending;  // behind the loading lines
};

class MarkerRunFailure : public MarkerRun, public testing::WithParamInterface<FailureCase> {};

TEST_P(MarkerRunFailure, EndsWithTheErrorLineAndKeepsTheDatabase) {
    const FailureCase& c = GetParam();
    const Bytes before = databaseWithTurn2(c.turn2Chunks);
    writeGame(before, c.utility);

    const ToolResult result = run();

    EXPECT_EQ(result.output, loadingLines(before, c.utilitySummary) + c.ending);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errorOutput, "");
    EXPECT_TRUE(game.read("zem3.db") == before) << "the database was changed";
    EXPECT_EQ(game.entries(), gameFiles(true)) << "a file was left or removed";
}

INSTANTIATE_TEST_SUITE_P(
    GameDirectories, MarkerRunFailure,
    testing::Values(
        // 32767 foreign markers and one new one do not fit the 16-bit count
        FailureCase{
            "TooManyMarkers",
            concat({timestampRecord(turn2), minefieldRecord(9999, 1, 2, 3, 4)}),
            "\t1 minefield records, 1 high id, thereof 1 unique\n",
            {infoChunk, chunkBytes("MARK", 32767, concat({repeat(foreignA, 32767), trailing}))},
            "Modifying markers...\n\t32767 markers carried over from previous turn\n"
            "ERROR: too many markers: 32768 do not fit into the MARK chunk, which holds "
            "at most 32767\n"},
        FailureCase{"CurrentTurnMissing",
                    concat({timestampRecord(strangeTurn), minefieldRecord(501, 1, 2, 3, 4)}),
                    "\t1 minefield records, 1 high id, thereof 1 unique\n",
                    {infoChunk},
                    "ERROR: current turn not in ZEM database. Remember unpack + zem/b first\n"},
        // no type 13 record: the time stamp stays 18 zero bytes, which no turn has
        FailureCase{"NoTimestampInUtilityFile",
                    minefieldRecord(501, 1, 2, 3, 4),
                    "\t1 minefield records, 1 high id, thereof 1 unique\n",
                    {infoChunk},
                    "ERROR: current turn not in ZEM database. Remember unpack + zem/b first\n"}),
    caseName);

}  // namespace
