// Length fields crafted to make a reader reserve or skip far more than a small file holds: a
// chunk size near 2^31, negative sizes, a record length near 2^31 or below 0, and utility
// payload sizes of 65535 near the end of the file. On the built tool each ends in a clean
// error or in the documented behaviour, and the tool stays within a small address space
// (256 MiB; not bounded under AddressSanitizer, which reserves far more, nor on Windows).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/robustness_support.h"
#include "support/run_tool.h"
#include "support/sanitizers.h"

namespace {

using namespace robustness;

// A record whose length field says `length`, followed by `chunks` whatever they add up to.
Bytes recordWithLength(const Timestamp& timestamp, std::uint32_t length, const Bytes& chunks) {
    return ByteWriter().text("TURN").u32(length).bytes(turnHeader(timestamp)).bytes(chunks);
}

Bytes chunkHeader(std::string_view tag, std::uint32_t size, std::uint16_t count) {
    return ByteWriter().text(tag).u32(size).u16(count);
}

Bytes timestampBytes(const Timestamp& timestamp) {
    return Bytes(timestamp.begin(), timestamp.end());
}

// The current turn's record after a run that made markers from a turn without a MARK chunk.
Bytes currentTurnWithNewMarkers(std::int16_t count, const Bytes& markers,
                                std::vector<Bytes> chunksBefore = {}) {
    chunksBefore.push_back(chunkBytes("MARK", count, markers));
    return turnRecordBytes(currentTurn, chunksBefore);
}

const Bytes plainUtility =
    concat({timestampRecord(currentTurn), minefieldRecord(600, 1, 2, 1, 16)});
const Bytes plainMarker = markerBytes(3 * 256 + 7, 1, 2, 0, 4711, 4);

struct CraftedCase {
    const char* name;
    Bytes database;
    Bytes utility;
    std::string error;         // the message behind "ERROR: "; empty for a complete run
    Bytes databaseAfterwards;  // for a complete run
};

std::vector<CraftedCase> craftedCases() {
    return {
        {"ChunkSizeNear2To31",
         databaseBytes({recordWithLength(
             currentTurn, 0x7FFFFFFF,
             concat({chunkHeader("DATA", 0x7FFFFFF0, 1), ByteWriter().text("only a few bytes")}))}),
         plainUtility,
         "invalid file format",
         {}},
        {"ChunkSizeNear2To32",
         databaseBytes({recordWithLength(
             currentTurn, 0x7FFFFFFF,
             concat({chunkHeader("DATA", 0xFFFFFFF0, 1), ByteWriter().text("only a few bytes")}))}),
         plainUtility,
         "invalid file format",
         {}},
        {"ChunkSizeMinusOne",
         databaseBytes({recordWithLength(
             currentTurn, 40,
             concat({chunkHeader("DATA", 0xFFFFFFFF, 1), ByteWriter().fill(30, 0x41)}))}),
         plainUtility,
         "invalid file format",
         {}},
        {"ChunkSizeMostNegative",
         databaseBytes({recordWithLength(
             currentTurn, 40,
             concat({chunkHeader("DATA", 0x80000000, 1), ByteWriter().fill(30, 0x41)}))}),
         plainUtility,
         "invalid file format",
         {}},
        {"RecordLengthNear2To31",
         databaseBytes({recordWithLength(currentTurn, 0x7FFFFFFF,
                                         chunkBytes("DATA", 1, ByteWriter().text("abc")))}),
         plainUtility,
         "invalid file format",
         {}},
        {"RecordLengthNear2To31BeforeAnotherRecord",
         databaseBytes({recordWithLength(firstTurn, 0x7FFFFF00,
                                         chunkBytes("DATA", 1, ByteWriter().text("abc"))),
                        turnRecordBytes(currentTurn, {})}),
         plainUtility,
         "invalid file format",
         {}},
        // A negative record length means no chunks: the next record follows the header, and
        // the record is written back with the length of its chunks.
        {"RecordLengthMostNegative", databaseBytes({recordWithLength(currentTurn, 0x80000000, {})}),
         plainUtility, "", databaseBytes({currentTurnWithNewMarkers(1, plainMarker)})},
        {"RecordLengthMinusOneBeforeAnotherRecord",
         databaseBytes(
             {recordWithLength(firstTurn, 0xFFFFFFFF, {}), turnRecordBytes(currentTurn, {})}),
         plainUtility, "",
         databaseBytes(
             {turnRecordBytes(firstTurn, {}), currentTurnWithNewMarkers(1, plainMarker)})},
        // The utility file: the next record is always at payload start + payload size, and a
        // size behind the end of the file ends the records.
        {"MinefieldPayloadSize65535AtTheEnd", databaseBytes({turnRecordBytes(currentTurn, {})}),
         concat({timestampRecord(currentTurn),
                 ByteWriter().u16(0).u16(65535).bytes(minefieldPayload(600, 1, 2, 1, 16))}),
         "", databaseBytes({currentTurnWithNewMarkers(1, plainMarker)})},
        {"TimestampPayloadSize65535AtTheEnd", databaseBytes({turnRecordBytes(currentTurn, {})}),
         concat({minefieldRecord(600, 1, 2, 1, 16),
                 ByteWriter().u16(13).u16(65535).bytes(timestampBytes(currentTurn))}),
         "", databaseBytes({currentTurnWithNewMarkers(1, plainMarker)})},
        {"MinefieldPayloadSize65535CutShort",
         databaseBytes({turnRecordBytes(currentTurn, {})}),
         concat(
             {timestampRecord(currentTurn), ByteWriter().u16(0).u16(65535).bytes(Bytes(10, 0x42))}),
         "read error",
         {}},
        {"SkippedPayloadSize65535HidesTheTimestamp",
         databaseBytes({turnRecordBytes(currentTurn, {})}),
         concat({ByteWriter().u16(7).u16(65535), timestampRecord(currentTurn),
                 minefieldRecord(600, 1, 2, 1, 16)}),
         "current turn not in ZEM database. Remember unpack + zem/b first",
         {}},
    };
}

class CraftedSizes : public testing::TestWithParam<CraftedCase> {};

TEST_P(CraftedSizes, EndCleanlyWithinASmallAddressSpace) {
    const CraftedCase& c = GetParam();
    ScratchDirectory game;
    ScratchDirectory workingDirectory;
    writeGame(game, c.database, c.utility);

    ToolLimits limits;
#ifndef _WIN32
    if (!underAddressSanitizer) {
        limits.addressSpaceBytes = 256u << 20;
    }
#endif
    const ToolResult result =
        runTool({"3", game.path().string()}, workingDirectory.path().string(), limits);

    EXPECT_EQ(result.errorOutput, "");
    if (c.error.empty()) {
        EXPECT_EQ(result.exitStatus, 0) << result.output;
        EXPECT_TRUE(game.read("zem3.db") == c.databaseAfterwards) << "not what the run writes";
    } else {
        EXPECT_EQ(result.exitStatus, 1) << result.output;
        EXPECT_EQ(lastLine(result.output), "ERROR: " + c.error);
        EXPECT_TRUE(game.read("zem3.db") == c.database) << "the failed run changed the database";
    }
    EXPECT_EQ(game.entries(), gameFiles);
}

INSTANTIATE_TEST_SUITE_P(LengthFields, CraftedSizes, testing::ValuesIn(craftedCases()), caseName);

}  // namespace
