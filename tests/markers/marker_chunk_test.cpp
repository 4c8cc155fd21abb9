// The "MARK" chunk in-process: the words of a new marker, creating a chunk, rebuilding one
// with foreign markers, own markers and trailing bytes, stored counts that do not match the
// payload, and the end of the run when the markers would not fit the 16-bit count.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/configuration.h"
#include "markers/marker_chunk.h"
#include "support/case_name.h"
#include "support/fail_capture.h"
#include "support/file_bytes.h"
#include "support/in_process.h"
#include "support/output_capture.h"
#include "utility/minefield_table.h"
#include "utility/utility_file.h"

namespace {

const ChunkTag markTag = {'M', 'A', 'R', 'K'};

const std::string tooManyMarkers =
    "too many markers: 32768 do not fit into the MARK chunk, which holds at most 32767";

// Markers of other origin; word 4 is never 4711 (0x1267), though 4711 may stand elsewhere and
// its bytes may stand swapped.
const Bytes foreignA = markerBytes(0x0107, 10, 20, 0, 0, 3);
const Bytes foreignB = markerBytes(0x1267, 0x1267, 0x1267, 0x1267, 0x6712, 0x1267);
const Bytes foreignC = markerBytes(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 4712, 0xFFFF);
// Markers with 4711 in word 4: one as this program makes them, and one of other origin that
// happens to hold it.
const Bytes ownOld = markerBytes(0x0307, 100, 200, 0, 4711, 9);
const Bytes strangerWithTag = markerBytes(0xABCD, 0xEF01, 0x2345, 0x6789, 4711, 0xFFFF);

const Bytes trailing = ByteWriter().text("trailing").u8(0).u8(0xFF).u8(0x67).u8(0x12);

Bytes payloadOf(const Chunk& chunk) {
    return Bytes(chunk.payload.data(), chunk.payload.data() + chunk.payload.size());
}

// A chunk as loading leaves it: its size field holds the payload length it was read with.
Chunk markChunk(std::int16_t count, const Bytes& payload) {
    Chunk chunk(markTag);
    chunk.count = count;
    chunk.payload.append(payload.data(), static_cast<std::uint32_t>(payload.size()));
    chunk.size = static_cast<std::int32_t>(payload.size());
    return chunk;
}

Bytes repeat(const Bytes& part, std::size_t times) {
    Bytes all;
    for (std::size_t i = 0; i < times; ++i) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// createMarkerChunk, quiet; what it printed goes to `output` when given.
Chunk createdChunk(std::string* output = nullptr) {
    std::optional<Chunk> chunk;
    const std::string printed = standardOutputOf([&] { chunk.emplace(createMarkerChunk()); });
    if (output != nullptr) {
        *output = printed;
    }
    return std::move(*chunk);
}

class MarkerChunkTest : public testing::Test {
  protected:
    MarkerChunkTest() { resetProgramState(); }
    ~MarkerChunkTest() override { resetProgramState(); }

    static void addMinefield(std::int16_t id, std::int16_t x, std::int16_t y, std::int16_t owner,
                             std::int32_t units) {
        minefieldTable.store(
            decodeMinefieldRecord(minefieldPayload(id, x, y, owner, units).data()));
    }

    // Three minefields, stored out of id order, and the markers made of them in id order.
    // Race 2 has colour 6, race 5 none of its own.
    static void addThreeMinefields() {
        raceColorTable[1] = 6;
        addMinefield(900, 1, 2, 2, 16);
        addMinefield(501, 300, 400, 5, 99);
        addMinefield(777, -7, 8, 2, 0);
    }
    static Bytes threeMarkers() {
        return concat({markerBytes(0x0407, 300, 400, 0, 4711, 9),
                       markerBytes(0x0607, 0xFFF9, 8, 0, 4711, 0),
                       markerBytes(0x0607, 1, 2, 0, 4711, 4)});
    }

    // Runs the update on the chunk; returns what it printed.
    static std::string update(Chunk& chunk) {
        std::string failure;
        const std::string output =
            standardOutputOf([&] { failure = failureOf([&chunk] { updateMarkerChunk(chunk); }); });
        EXPECT_EQ(failure, "") << "updateMarkerChunk failed";
        return output;
    }
};

// ---- creating

TEST_F(MarkerChunkTest, CreatedFromAnEmptyTableIsAnEmptyMarkChunk) {
    std::string output;
    const Chunk chunk = createdChunk(&output);
    EXPECT_EQ(output, "Creating new markers...\n\tTotal 0 markers\n");
    EXPECT_EQ(chunk.tag, markTag);
    EXPECT_EQ(chunk.size, 0);
    EXPECT_EQ(chunk.count, 0);
    EXPECT_EQ(chunk.payload.size(), 0u);
}

TEST_F(MarkerChunkTest, CreatedChunkHoldsOneMarkerPerMinefieldInIdOrder) {
    addThreeMinefields();
    std::string output;
    const Chunk chunk = createdChunk(&output);
    EXPECT_EQ(output, "Creating new markers...\n\tTotal 3 markers\n");
    EXPECT_EQ(chunk.tag, markTag);
    EXPECT_EQ(chunk.size, 0) << "the size is set when the record is written";
    EXPECT_EQ(chunk.count, 3);
    EXPECT_EQ(payloadOf(chunk), threeMarkers());
}

// ---- the words of one marker

struct MarkerCase {
    const char* name;
    std::int16_t x;
    std::int16_t y;
    std::int16_t owner;
    std::int32_t units;
    Bytes marker;
};

class MarkerWords : public MarkerChunkTest, public testing::WithParamInterface<MarkerCase> {};

TEST_P(MarkerWords, AreColourXYZeroTagAndRoot) {
    // Races 1 to 11 have colours 1 to 11, except race 4 (none) and races 9, 10 and 11, whose
    // values need more than 8 bits or are negative.
    raceColorTable = {1, 2, 3, 0, 5, 6, 7, 8, 0x1234, -1, -256};
    const MarkerCase& c = GetParam();
    addMinefield(1000, c.x, c.y, c.owner, c.units);
    const Chunk chunk = createdChunk();
    EXPECT_EQ(payloadOf(chunk), c.marker);
    EXPECT_EQ(chunk.count, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Minefields, MarkerWords,
    testing::Values(
        MarkerCase{"Units0", 1, 2, 1, 0, markerBytes(0x0107, 1, 2, 0, 4711, 0)},
        MarkerCase{"Units1", 1, 2, 1, 1, markerBytes(0x0107, 1, 2, 0, 4711, 1)},
        MarkerCase{"Units3", 1, 2, 1, 3, markerBytes(0x0107, 1, 2, 0, 4711, 1)},
        MarkerCase{"Units4", 1, 2, 1, 4, markerBytes(0x0107, 1, 2, 0, 4711, 2)},
        MarkerCase{"Units8", 1, 2, 1, 8, markerBytes(0x0107, 1, 2, 0, 4711, 2)},
        MarkerCase{"Units15", 1, 2, 1, 15, markerBytes(0x0107, 1, 2, 0, 4711, 3)},
        MarkerCase{"Units16", 1, 2, 1, 16, markerBytes(0x0107, 1, 2, 0, 4711, 4)},
        MarkerCase{"Units10000", 1, 2, 1, 10000, markerBytes(0x0107, 1, 2, 0, 4711, 100)},
        MarkerCase{"UnitsMinusOne", 1, 2, 1, -1, markerBytes(0x0107, 1, 2, 0, 4711, 0)},
        MarkerCase{"UnitsLowest", 1, 2, 1, std::numeric_limits<std::int32_t>::min(),
                   markerBytes(0x0107, 1, 2, 0, 4711, 0)},
        MarkerCase{"UnitsHighest", 1, 2, 1, std::numeric_limits<std::int32_t>::max(),
                   markerBytes(0x0107, 1, 2, 0, 4711, 46340)},
        MarkerCase{"Race11", 5, 6, 11, 0, markerBytes(0x0007, 5, 6, 0, 4711, 0)},
        MarkerCase{"RaceWithoutColour", 5, 6, 4, 0, markerBytes(0x0407, 5, 6, 0, 4711, 0)},
        MarkerCase{"ColourAbove255", 5, 6, 9, 0, markerBytes(0x3407, 5, 6, 0, 4711, 0)},
        MarkerCase{"NegativeColour", 5, 6, 10, 0, markerBytes(0xFF07, 5, 6, 0, 4711, 0)},
        MarkerCase{"Owner0", 5, 6, 0, 0, markerBytes(0x0407, 5, 6, 0, 4711, 0)},
        MarkerCase{"Owner12", 5, 6, 12, 0, markerBytes(0x0407, 5, 6, 0, 4711, 0)},
        MarkerCase{"OwnerMinusOne", 5, 6, -1, 0, markerBytes(0x0407, 5, 6, 0, 4711, 0)},
        MarkerCase{"Owner257", 5, 6, 257, 0, markerBytes(0x0407, 5, 6, 0, 4711, 0)},
        MarkerCase{"NegativeXY", -1, -32768, 3, 0, markerBytes(0x0307, 0xFFFF, 0x8000, 0, 4711, 0)},
        MarkerCase{"HighestXY", 32767, 256, 3, 0, markerBytes(0x0307, 0x7FFF, 0x0100, 0, 4711, 0)}),
    caseName);

TEST(IntegerSquareRoot, IsTheLargestRootNotAboveTheValueAcrossTheWholeRange) {
    for (std::int64_t root = 1; root * root <= std::numeric_limits<std::int32_t>::max(); ++root) {
        const auto square = static_cast<std::int32_t>(root * root);
        ASSERT_EQ(integerSquareRoot(square), root);
        ASSERT_EQ(integerSquareRoot(square - 1), root - 1);
    }
}

// ---- updating

TEST_F(MarkerChunkTest, UpdateDropsMarkersTaggedOwnKeepsOthersInOrderAndTrailingBytesBehind) {
    addThreeMinefields();
    Chunk chunk = markChunk(
        6, concat({ownOld, foreignA, strangerWithTag, foreignB, ownOld, foreignC, trailing}));
    chunk.size = 12345;  // whatever loading left there

    EXPECT_EQ(update(chunk),
              "Modifying markers...\n\t3 markers carried over from previous turn\n\tTotal 6 "
              "markers\n");
    EXPECT_EQ(payloadOf(chunk), concat({foreignA, foreignB, foreignC, threeMarkers(), trailing}));
    EXPECT_EQ(chunk.count, 6);
    EXPECT_EQ(chunk.tag, markTag);
    EXPECT_EQ(chunk.size, 12345) << "the update leaves the size to the writer";
}

TEST_F(MarkerChunkTest, UpdateOfItsOwnResultChangesNothing) {
    addThreeMinefields();
    Chunk chunk = markChunk(3, concat({foreignA, ownOld, foreignB, trailing}));
    update(chunk);
    const Bytes first = payloadOf(chunk);

    EXPECT_EQ(update(chunk),
              "Modifying markers...\n\t2 markers carried over from previous turn\n\tTotal 5 "
              "markers\n");
    EXPECT_EQ(payloadOf(chunk), first);
    EXPECT_EQ(chunk.count, 5);
}

TEST_F(MarkerChunkTest, UpdateOfACreatedChunkChangesNothing) {
    addThreeMinefields();
    Chunk chunk = createdChunk();

    EXPECT_EQ(update(chunk),
              "Modifying markers...\n\t0 markers carried over from previous turn\n\tTotal 3 "
              "markers\n");
    EXPECT_EQ(payloadOf(chunk), threeMarkers());
    EXPECT_EQ(chunk.count, 3);
}

// Stored counts that do not describe the payload, with the three minefields in the table.
struct UpdateCase {
    const char* name;
    std::int16_t storedCount;
    Bytes oldPayload;
    int carriedOver;
    Bytes carried;  // in front of the new markers
    Bytes behind;   // behind them
};

class MarkerChunkUpdate : public MarkerChunkTest, public testing::WithParamInterface<UpdateCase> {};

TEST_P(MarkerChunkUpdate, KeepsEveryOldByteThatIsNoOwnMarker) {
    const UpdateCase& c = GetParam();
    addThreeMinefields();
    Chunk chunk = markChunk(c.storedCount, c.oldPayload);

    EXPECT_EQ(update(chunk), "Modifying markers...\n\t" + std::to_string(c.carriedOver) +
                                 " markers carried over from previous turn\n\tTotal " +
                                 std::to_string(c.carriedOver + 3) + " markers\n");
    EXPECT_EQ(payloadOf(chunk), concat({c.carried, threeMarkers(), c.behind}));
    EXPECT_EQ(chunk.count, c.carriedOver + 3);
}

// Ten whole markers and 9 bytes more, the last of them the low byte of 4711: an eleventh
// marker's tag word would run one byte past the end of the payload.
const Bytes nineBytes = ByteWriter().fill(8, 0x55).u8(0x67);
const Bytes tenForeignAndNine = concat({repeat(foreignA, 10), nineBytes});

INSTANTIATE_TEST_SUITE_P(
    StoredCounts, MarkerChunkUpdate,
    testing::Values(
        UpdateCase{"EmptyPayload", 0, {}, 0, {}, {}},
        UpdateCase{"OnlyOwnMarkers", 2, concat({ownOld, ownOld}), 0, {}, {}},
        UpdateCase{"OnlyTrailingBytes", 0, trailing, 0, {}, trailing},
        // every old byte is a trailing byte, also the bytes of markers tagged 4711
        UpdateCase{"CountZeroWithMarkers",
                   0,
                   concat({ownOld, foreignA, trailing}),
                   0,
                   {},
                   concat({ownOld, foreignA, trailing})},
        UpdateCase{
            "CountMinusOne", -1, concat({foreignA, ownOld}), 0, {}, concat({foreignA, ownOld})},
        UpdateCase{"Count32768",
                   std::numeric_limits<std::int16_t>::min(),
                   concat({ownOld, foreignA, trailing}),
                   0,
                   {},
                   concat({ownOld, foreignA, trailing})},
        // markers behind the stored count are trailing bytes
        UpdateCase{"CountBelowMarkers",
                   1,
                   concat({ownOld, foreignA, ownOld}),
                   0,
                   {},
                   concat({foreignA, ownOld})},
        UpdateCase{"CountBelowMarkersKeepsFirst", 1, concat({foreignB, ownOld}), 1, foreignB,
                   ownOld},
        // a count that claims more markers than the payload holds: the whole markers that fit
        // are examined, the rest is trailing bytes
        UpdateCase{"CountAboveWholeMarkers", 5,
                   concat({foreignA, ownOld, ByteWriter().fill(8, 0x11).u16(4711)}), 1, foreignA,
                   ByteWriter().fill(8, 0x11).u16(4711)},
        UpdateCase{"CountAboveEmptyPayload", 7, {}, 0, {}, {}},
        UpdateCase{"CountAbovePayloadShorterThanAMarker",
                   1,
                   ByteWriter().fill(11, 0x67),
                   0,
                   {},
                   ByteWriter().fill(11, 0x67)},
        UpdateCase{"CountHighestAboveTenMarkers", std::numeric_limits<std::int16_t>::max(),
                   tenForeignAndNine, 10, repeat(foreignA, 10), nineBytes}),
    caseName);

TEST_F(MarkerChunkTest, UpdateWithAnEmptyTableKeepsForeignMarkersAndTrailingBytes) {
    Chunk chunk = markChunk(4, concat({foreignC, ownOld, strangerWithTag, foreignA, trailing}));
    EXPECT_EQ(update(chunk),
              "Modifying markers...\n\t2 markers carried over from previous turn\n\tTotal 2 "
              "markers\n");
    EXPECT_EQ(payloadOf(chunk), concat({foreignC, foreignA, trailing}));
    EXPECT_EQ(chunk.count, 2);
}

// ---- the 16-bit count

TEST_F(MarkerChunkTest, AppendingUpTo32767MarkersFits) {
    addMinefield(600, 1, 1, 1, 1);
    addMinefield(601, 2, 2, 1, 1);
    Chunk chunk = markChunk(32765, {});
    std::string failure;
    EXPECT_EQ(
        standardOutputOf([&] { failure = failureOf([&chunk] { appendMinefieldMarkers(chunk); }); }),
        "\tTotal 32767 markers\n");
    EXPECT_EQ(failure, "");
    EXPECT_EQ(chunk.count, 32767);
    EXPECT_EQ(chunk.payload.size(), 24u);
}

TEST_F(MarkerChunkTest, AppendingBeyond32767MarkersFailsBeforeAnyMarkerIsAdded) {
    addMinefield(600, 1, 1, 1, 1);
    addMinefield(601, 2, 2, 1, 1);
    Chunk chunk = markChunk(32766, trailing);
    std::string failure;
    EXPECT_EQ(
        standardOutputOf([&] { failure = failureOf([&chunk] { appendMinefieldMarkers(chunk); }); }),
        "ERROR: " + tooManyMarkers + "\n");
    EXPECT_EQ(failure, tooManyMarkers);
    EXPECT_EQ(chunk.count, 32766);
    EXPECT_EQ(payloadOf(chunk), trailing);
}

TEST_F(MarkerChunkTest, UpdateFailsWhenCarriedOverAndNewMarkersExceed32767) {
    addMinefield(600, 1, 1, 1, 1);
    Chunk chunk = markChunk(32767, repeat(foreignA, 32767));
    std::string failure;
    EXPECT_EQ(
        standardOutputOf([&] { failure = failureOf([&chunk] { updateMarkerChunk(chunk); }); }),
        "Modifying markers...\n\t32767 markers carried over from previous turn\nERROR: " +
            tooManyMarkers + "\n");
    EXPECT_EQ(failure, tooManyMarkers);
    EXPECT_EQ(chunk.payload.size(), 32767u * 12) << "no new marker was added";
}

TEST_F(MarkerChunkTest, UpdateFitsWhenDroppedOwnMarkersMakeRoom) {
    addMinefield(600, 1, 1, 1, 1);
    Chunk chunk = markChunk(32767, concat({repeat(foreignA, 32766), ownOld}));
    EXPECT_EQ(update(chunk),
              "Modifying markers...\n\t32766 markers carried over from previous turn\n\tTotal "
              "32767 markers\n");
    EXPECT_EQ(chunk.count, 32767);
    EXPECT_EQ(payloadOf(chunk),
              concat({repeat(foreignA, 32766), markerBytes(0x0407, 1, 1, 0, 4711, 1)}));
}

}  // namespace
