// The utility file as a player meets it: the built tool on a game directory whose utility file
// is cut short, missing, or names a turn that the database does not hold. Each run ends with
// exit status 1 behind the progress lines printed so far, and the database stays as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/file_bytes.h"
#include "support/run_tool.h"
#include "support/scratch_directory.h"

namespace {

const Timestamp databaseTurn = makeTimestamp("turn in database");
const Timestamp otherTurn = makeTimestamp("turn elsewhere");

// One turn with a single small chunk. The tests compare the file with these bytes after each run,
// and databaseLines takes the expected byte total from their size.
const Bytes database = databaseBytes(
    {turnRecordBytes(databaseTurn, {chunkBytes("DATA", 1, ByteWriter().text("payload"))})});

// What loading `database` prints.
std::string databaseLines(const ScratchDirectory& game) {
    return "Loading " + game.file("zem3.db") + "...\n\tTurn " +
           std::string(databaseTurn.begin(), databaseTurn.end()) + "\n\tTotal " +
           std::to_string(database.size()) + " bytes read\n";
}

// Runs the tool for player 3 on `game`, from an empty working directory.
ToolResult runOn(const ScratchDirectory& game) {
    // A fresh directory apart from the game directory, so that no file lying in the working
    // directory can influence the run. It has to live until runTool returns.
    ScratchDirectory workingDirectory;
    return runTool({"3", game.path().string()}, workingDirectory.path().string());
}

struct CutCase {
    const char* name;
    Bytes tail;  // behind a time stamp and a complete minefield
};

class UtilityFileCutShort : public testing::TestWithParam<CutCase> {};

// The stamp names a turn that the database holds and minefield 600 is complete, so the tail alone
// can cause the error.
TEST_P(UtilityFileCutShort, IsAReadErrorWithAnEmptyLineAfterIt) {
    ScratchDirectory game;
    game.write("zem3.db", database);
    game.write("util3.dat", concat({timestampRecord(databaseTurn), minefieldRecord(600, 1, 2, 3, 4),
                                    GetParam().tail}));

    const ToolResult result = runOn(game);

    // No summary line is expected: the error comes while the records are still being read, before
    // the counts are printed.
    EXPECT_EQ(result.output, databaseLines(game) + "Loading " + game.file("util3.dat") +
                                 "...\nERROR: read error\n\n");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errorOutput, "");
    EXPECT_TRUE(game.read("zem3.db") == database) << "the database was changed";
    // The exact listing also shows that the failed run left no new file behind.
    EXPECT_EQ(game.entries(), (std::vector<std::string>{"util3.dat", "zem3.db"}));
}

// The first three tails promise 18 payload bytes and deliver 0, 1 and 17. The last two deliver all
// that their size field promises, 10 and 0 bytes, and still fail because 18 are wanted. Each tail
// has a complete header of 4 bytes; a file that ends inside a header is no error, as the stray
// byte cases in utility_file_test.cpp show.
INSTANTIATE_TEST_SUITE_P(
    MinefieldRecords, UtilityFileCutShort,
    testing::Values(CutCase{"HeaderOnly", ByteWriter().u16(0).u16(18)},
                    CutCase{"OneByte", ByteWriter().u16(0).u16(18).u8(0x58)},
                    CutCase{"SeventeenBytes", ByteWriter().u16(0).u16(18).fill(17, 0x02)},
                    // complete by its own size, but a minefield is always read as 18 bytes
                    CutCase{"PayloadSize10AtTheEnd", ByteWriter().u16(0).u16(10).fill(10, 0x02)},
                    CutCase{"PayloadSize0AtTheEnd", ByteWriter().u16(0).u16(0)}),
    caseName);

// The file of player 4 must not stand in for the missing one of player 3.
TEST(UtilityFileMissing, CannotBeOpened) {
    ScratchDirectory game;
    game.write("zem3.db", database);
    game.write("util4.dat", timestampRecord(databaseTurn));  // another player's

    const ToolResult result = runOn(game);

    // There is no "Loading" line for util3.dat here, unlike in a file that is cut short: the
    // opening fails before that line is printed.
    EXPECT_EQ(result.output,
              databaseLines(game) + "ERROR: can't open " + game.file("util3.dat") + "\n");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(game.read("zem3.db") == database) << "the database was changed";
    EXPECT_EQ(game.entries(), (std::vector<std::string>{"util4.dat", "zem3.db"}));
}

struct UnknownTurnCase {
    const char* name;
    Bytes utilityFile;
    // The line with the record counts, including its tab and line end, as it stands between the
    // "Loading" line and the configuration warning.
    std::string summary;
};

class UtilityFileUnknownTurn : public testing::TestWithParam<UnknownTurnCase> {};

// The utility file itself is read without error in these cases. The expected order, summary, then
// configuration warning, then error, pins down that the turn is looked up only after the
// configuration has been loaded.
TEST_P(UtilityFileUnknownTurn, EndsTheRunAfterTheConfiguration) {
    ScratchDirectory game;
    game.write("zem3.db", database);
    game.write("util3.dat", GetParam().utilityFile);

    const ToolResult result = runOn(game);

    EXPECT_EQ(result.output, databaseLines(game) + "Loading " + game.file("util3.dat") + "...\n" +
                                 GetParam().summary +
                                 "warning: ZEM.INI not found, assuming defaults\n"
                                 "ERROR: current turn not in ZEM database. Remember unpack + "
                                 "zem/b first\n");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errorOutput, "");
    EXPECT_TRUE(game.read("zem3.db") == database) << "the database was changed";
    EXPECT_EQ(game.entries(), (std::vector<std::string>{"util3.dat", "zem3.db"}));
}

// Changes nothing but the last byte, so a comparison that stopped one byte early would still find
// the turn and the test would fail.
Timestamp lastByteChanged(Timestamp timestamp) {
    timestamp.back() = 'x';
    return timestamp;
}

// In LaterStampIsTheCurrentOne the first stamp is in the database and the second is not, so the
// run fails only if the second replaced the first. The last two cases have no stamp record and
// must end like a foreign stamp. Id 700 counts as high because it is above 500.
INSTANTIATE_TEST_SUITE_P(
    Timestamps, UtilityFileUnknownTurn,
    testing::Values(
        UnknownTurnCase{"OtherTurn",
                        concat({minefieldRecord(700, 1, 1, 1, 1), timestampRecord(otherTurn)}),
                        "\t1 minefield records, 1 high id, thereof 1 unique\n"},
        UnknownTurnCase{"LaterStampIsTheCurrentOne",
                        concat({timestampRecord(databaseTurn), timestampRecord(otherTurn)}),
                        "\t0 minefield records, 0 high id, thereof 0 unique\n"},
        UnknownTurnCase{"DiffersInTheLastByte", timestampRecord(lastByteChanged(databaseTurn)),
                        "\t0 minefield records, 0 high id, thereof 0 unique\n"},
        UnknownTurnCase{"NoStampAtAll", minefieldRecord(700, 1, 1, 1, 1),
                        "\t1 minefield records, 1 high id, thereof 1 unique\n"},
        UnknownTurnCase{"EmptyFile", {}, "\t0 minefield records, 0 high id, thereof 0 unique\n"}),
    caseName);

}  // namespace
