// Turn records and chunks in memory: reading one record with its turn line, writing it back
// byte for byte, the records that do not add up, and the two look-ups.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/little_endian.h"
#include "database/database_file.h"
#include "database/turn_record.h"
#include "files/input_stream.h"
#include "support/case_name.h"
#include "support/fail_capture.h"
#include "support/file_bytes.h"
#include "support/in_process.h"
#include "support/memory_output_stream.h"
#include "support/output_capture.h"
#include "support/turn_records.h"

namespace {

// 116 bytes stand in front of the first chunk. An index into a whole record is 8 more than the
// index into its header, so header byte 20 is at record byte 28.
constexpr std::size_t recordHeaderBytes = 8 + 108;  // tag, L and the TurnHeader
constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();

// Everything one pass of readTurnRecord calls over an input gives.
struct ReadResult {
    std::vector<TurnRecord> records;
    std::string failure;  // the message of the error exit, "" when there was none
    std::string output;   // standard output, the error line included
    std::uint64_t position = 0;
};

// Calls readTurnRecord until it returns none or the run fails, as the database loader does.
ReadResult readRecords(const Bytes& bytes) {
    RecordsRead read;
    ReadResult result;
    // The leading :: is needed: without it the one-argument function here would hide the
    // two-argument helper of the same name. Reading happens inside the capture, so the turn lines
    // and the error line both end up in output, while read outlives the lambda because it is
    // captured by reference.
    result.output = standardOutputOf([&] { read = ::readRecords(bytes.data(), bytes.size()); });
    result.records = std::move(read.records);
    result.failure = read.failure.value_or("");
    result.position = read.position;
    return result;
}

// The stamp is taken as a range, not as a C string, so zero bytes inside it stay part of the
// expected line and all 18 bytes count.
std::string turnLine(const Timestamp& timestamp) {
    return "\tTurn " + std::string(timestamp.begin(), timestamp.end()) + "\n";
}

// A record whose length field is given as it is, not computed from the bytes behind it.
Bytes recordWithLength(const Timestamp& timestamp, std::int32_t length, const Bytes& body) {
    return ByteWriter()
        .text("TURN")
        .u32(static_cast<std::uint32_t>(length))
        .bytes(turnHeader(timestamp))
        .bytes(body);
}

Bytes payloadOf(const Chunk& chunk) {
    return Bytes(chunk.payload.data(), chunk.payload.data() + chunk.payload.size());
}

// The parameter takes a literal of four characters plus its closing zero, which is left out of the
// tag. A literal of another length does not compile.
ChunkTag tagOf(const char (&text)[5]) {
    return {static_cast<std::uint8_t>(text[0]), static_cast<std::uint8_t>(text[1]),
            static_cast<std::uint8_t>(text[2]), static_cast<std::uint8_t>(text[3])};
}

// Byte i is seed + i * 31, cut to 8 bits: pattern(5, 1) gives 1, 32, 63, 94, 125. As 31 is odd, no
// value repeats within 256 bytes, so payload bytes that are shifted, swapped or lost show up in a
// comparison.
Bytes pattern(std::size_t count, std::uint8_t seed) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed + i * 31);
    }
    return bytes;
}

// Both stamps fill the 18 bytes exactly and differ in byte 4 alone ('2' against '9'), so telling
// the two turns apart takes a comparison that reaches that byte.
const Timestamp firstTurn = makeTimestamp("01/02/2026 10:00:0");
const Timestamp secondTurn = makeTimestamp("01/09/2026 10:00:0");

// The bytes are spelled out field by field rather than built with turnRecordBytes, so this test
// pins the layout itself. The header adds up as 2 + 18 + 87 + 1 = 108 bytes, and L as 13 + 10 =
// 23, chunk headers included.
TEST(TurnRecordReading, FieldsOfAHandBuiltRecord) {
    const Bytes bytes = ByteWriter()
                            .text("TURN")                // record tag
                            .u32((10 + 3) + (10 + 0))    // L: two chunks of 3 and 0 bytes
                            .u8(0x01)                    // header byte 0, not interpreted
                            .u8(0xFE)                    // header byte 1, not interpreted
                            .text("12-31-1999 23:59:5")  // header bytes 2 to 19: time stamp
                            .fill(87, 0xC3)              // header bytes 20 to 106
                            .u8(0x00)                    // header byte 107
                            .text("ABCD")                // chunk 1: tag
                            .u32(3)                      //   size
                            .u16(0xFFFE)                 //   count -2, carried as it is
                            .u8(0x10)
                            .u8(0x20)
                            .u8(0x30)      //   payload
                            .text("MARK")  // chunk 2: tag
                            .u32(0)        //   size
                            .u16(7);       //   count, no payload
    // Checks the hand-built input before anything is read, so that a slip in the test data is not
    // mistaken for a reading error.
    ASSERT_EQ(bytes.size(), recordHeaderBytes + 23);

    ReadResult result = readRecords(bytes);
    EXPECT_EQ(result.failure, "");
    EXPECT_EQ(result.output, turnLine(makeTimestamp("12-31-1999 23:59:5")));
    EXPECT_EQ(result.position, bytes.size());
    ASSERT_EQ(result.records.size(), 1u);
    const TurnRecord& record = result.records[0];
    EXPECT_EQ(record.header[0], 0x01);
    EXPECT_EQ(record.header[1], 0xFE);
    EXPECT_EQ(timestampOf(record), makeTimestamp("12-31-1999 23:59:5"));
    EXPECT_EQ(record.header[20], 0xC3);
    EXPECT_EQ(record.header[107], 0x00);
    ASSERT_EQ(record.chunks.size(), 2u);
    EXPECT_EQ(record.chunks[0].tag, tagOf("ABCD"));
    EXPECT_EQ(record.chunks[0].size, 3);
    // The count is a signed 16-bit value: FFFE comes back as -2. Nothing ties it to the three
    // bytes of payload.
    EXPECT_EQ(record.chunks[0].count, -2);
    EXPECT_EQ(payloadOf(record.chunks[0]), (Bytes{0x10, 0x20, 0x30}));
    EXPECT_EQ(record.chunks[1].tag, tagOf("MARK"));
    EXPECT_EQ(record.chunks[1].size, 0);
    EXPECT_EQ(record.chunks[1].count, 7);
    EXPECT_EQ(record.chunks[1].payload.size(), 0u);

    // Writing must also give back the header bytes that are not interpreted, so they have to be
    // carried in the record rather than rebuilt.
    EXPECT_EQ(writeRecords(result.records), bytes);
}

TEST(TurnRecordReading, RecordsComeBackByteForByte) {
    // A record with L = 0 ends right behind its header. The header bytes around the time stamp are
    // then overwritten in place, to show that their values have no effect on reading.
    Bytes oddHeader = recordWithLength(secondTurn, 0, {});
    oddHeader[8] = 0x00;     // header byte 0
    oddHeader[9] = 0xFF;     // header byte 1
    oddHeader[8 + 20] = 0;   // first header byte behind the time stamp
    oddHeader[8 + 107] = 0;  // last header byte
    // The tags include zero bytes, bytes above 127 and two spellings that differ only in case, and
    // the counts reach both ends of the 16-bit range. The tag that starts with a zero byte needs
    // its explicit length of 4, since a plain literal would end at that byte.
    const Bytes unknownTags =
        turnRecordBytes(firstTurn, {chunkBytes(std::string("\0\1\2\3", 4), 1, pattern(5, 1)),
                                    chunkBytes("zzzz", -1, pattern(200, 2)),
                                    chunkBytes("MArk", 32767, {}), chunkBytes("MARK", 2, {}),
                                    chunkBytes("\xFF\xFE\xFD\xFC", -32768, pattern(1, 3))});
    // The same record stands at both ends, so two records with equal time stamps must both be
    // kept, in file order. The record without chunks between them shows that reading goes on at
    // the exact record boundary.
    const Bytes input = concat({unknownTags, oddHeader, unknownTags});

    ReadResult result = readRecords(input);
    EXPECT_EQ(result.failure, "");
    EXPECT_EQ(result.output, turnLine(firstTurn) + turnLine(secondTurn) + turnLine(firstTurn));
    EXPECT_EQ(result.position, input.size());
    ASSERT_EQ(result.records.size(), 3u);
    EXPECT_EQ(result.records[0].chunks.size(), 5u);
    EXPECT_EQ(result.records[1].chunks.size(), 0u);
    EXPECT_EQ(writeRecords(result.records), input);
}

// The ten bytes are the chunk header alone: tag 4, size 4, count 2. A chunk without payload is
// therefore kept and written, not dropped.
TEST(TurnRecordReading, ChunkOfSizeZeroIsAnEmptyPayloadOfTenBytes) {
    const Bytes input = turnRecordBytes(firstTurn, {chunkBytes("NONE", 4, {})});
    ReadResult result = readRecords(input);
    ASSERT_EQ(result.records.size(), 1u);
    ASSERT_EQ(result.records[0].chunks.size(), 1u);
    EXPECT_EQ(result.records[0].chunks[0].payload.size(), 0u);
    const Bytes written = writeRecords(result.records);
    EXPECT_EQ(written.size(), recordHeaderBytes + 10);
    EXPECT_EQ(written, input);
}

class LengthWithoutChunksTest : public testing::TestWithParam<std::int32_t> {};

// An L of 0 or below means that no chunk is read, and it is not an error. The next record must
// start directly at byte 116; a negative L must not move the position backwards.
TEST_P(LengthWithoutChunksTest, HasNoChunksAndTheNextRecordFollowsItsHeader) {
    const Bytes next = turnRecordBytes(secondTurn, {chunkBytes("DATA", 1, pattern(6, 4))});
    const Bytes input = concat({recordWithLength(firstTurn, GetParam(), {}), next});

    ReadResult result = readRecords(input);
    EXPECT_EQ(result.failure, "");
    EXPECT_EQ(result.output, turnLine(firstTurn) + turnLine(secondTurn));
    ASSERT_EQ(result.records.size(), 2u);
    EXPECT_TRUE(result.records[0].chunks.empty());
    ASSERT_EQ(result.records[1].chunks.size(), 1u);
    EXPECT_EQ(payloadOf(result.records[1].chunks[0]), pattern(6, 4));
    // Written back, the record says what it holds: no chunk bytes.
    EXPECT_EQ(writeRecords(result.records), concat({recordWithLength(firstTurn, 0, {}), next}));
}

INSTANTIATE_TEST_SUITE_P(Lengths, LengthWithoutChunksTest, testing::Values(0, -1, -10, int32Min),
                         [](const testing::TestParamInfo<std::int32_t>& info) {
                             // Widening to 64 bits comes before the negation because -int32Min
                             // does not fit in 32 bits. The sign becomes the word "Minus" since a
                             // test name may not contain '-', which gives for example
                             // Minus2147483648.
                             const std::int64_t length = info.param;
                             return length < 0 ? "Minus" + std::to_string(-length)
                                               : std::to_string(length);
                         });

// L and the body are set independently, so a case can make them disagree. In consumed, whole
// chunks count in full and the offending one with its 10 header bytes only: SecondChunkOverruns
// gives (10 + 4) + 10 = 24.
struct BadRecordCase {
    const char* name;
    std::int32_t length;   // the record's L
    Bytes body;            // the chunk bytes behind the header as they stand in the file
    std::size_t consumed;  // bytes of the body that may be read before the run stops
};

class BadRecordTest : public testing::TestWithParam<BadRecordCase> {};

// The turn line is expected although the record fails, because it is printed once the header is
// read and before the chunks are checked. The half-read record itself is not handed out, so
// records stays empty.
TEST_P(BadRecordTest, StopsWithInvalidFileFormatAfterTheTurnLine) {
    // Plenty of bytes behind the body, so that it is the record itself that does not add up.
    const Bytes input =
        concat({recordWithLength(firstTurn, GetParam().length, GetParam().body), Bytes(64, 0x55)});
    const ReadResult result = readRecords(input);
    EXPECT_EQ(result.failure, "invalid file format");
    EXPECT_EQ(result.output, turnLine(firstTurn) + "ERROR: invalid file format\n");
    EXPECT_TRUE(result.records.empty());
    // The offending chunk's payload is not read.
    EXPECT_EQ(result.position, recordHeaderBytes + GetParam().consumed);
}

// Gives the 10 header bytes with no payload behind them, so the size can claim anything, negative
// values included.
Bytes chunkHeader(const char (&tag)[5], std::int32_t size, std::int16_t count = 0) {
    return ByteWriter()
        .text(tag)
        .u32(static_cast<std::uint32_t>(size))
        .u16(static_cast<std::uint16_t>(count));
}

// A chunk is accepted only if its size is not negative and remaining - 10 - size does not fall
// below 0. ChunkOneByteLongerThanTheRecord gives 15 - 10 - 6 = -1, and LengthNineWithAnEmptyChunk
// gives 9 - 10 - 0 = -1. NegativeSizeThatGrowsTheRemainder would give 50 - 10 + 1000 = 1040, so
// the sign needs its own check. The last two cases pass the subtraction with 0 and 5 left over,
// and fail on the bytes the input really holds.
INSTANTIATE_TEST_SUITE_P(
    Records, BadRecordTest,
    testing::Values(
        BadRecordCase{"ChunkOneByteLongerThanTheRecord", 10 + 5, chunkHeader("DATA", 6), 10},
        BadRecordCase{"SecondChunkOverruns", (10 + 4) + (10 + 4),
                      concat({chunkBytes("ONE.", 1, pattern(4, 1)), chunkHeader("TWO.", 5)}), 24},
        BadRecordCase{"LengthOneWithAnEmptyChunk", 1, chunkHeader("DATA", 0), 10},
        BadRecordCase{"LengthFiveWithAnEmptyChunk", 5, chunkHeader("DATA", 0), 10},
        BadRecordCase{"LengthNineWithAnEmptyChunk", 9, chunkHeader("DATA", 0), 10},
        BadRecordCase{"LengthNineWithAOneByteChunk", 9, chunkHeader("DATA", 1), 10},
        BadRecordCase{"NegativeSizeMinusOne", 100, chunkHeader("DATA", -1), 10},
        // remaining - 10 - (-10) leaves remaining as it was: it must not loop over the input.
        BadRecordCase{"NegativeSizeThatKeepsTheRemainder", 5, chunkHeader("DATA", -10), 10},
        BadRecordCase{"NegativeSizeThatGrowsTheRemainder", 50, chunkHeader("DATA", -1000), 10},
        BadRecordCase{"SmallestSize", int32Max, chunkHeader("DATA", int32Min), 10},
        // 5 - 10 - (2^31 - 1) wraps around to a positive value in 32-bit arithmetic.
        BadRecordCase{"HugeSizeInAShortRecord", 5, chunkHeader("DATA", int32Max), 10},
        // These fit the length exactly, but the input holds only a few bytes of payload:
        // the size is refused before anything is read or reserved for it.
        BadRecordCase{"HugeSizeThatFitsItsRecord", int32Max, chunkHeader("DATA", int32Max - 10),
                      10},
        BadRecordCase{"NearlyHugeSizeThatFitsItsRecord", int32Max,
                      concat({chunkHeader("DATA", 0x7FFFFFF0), pattern(20, 9)}), 10}),
    caseName);

// The first record has 116 + 15 + 34 = 165 bytes and the second 116 + 10 + 13 = 139. The loop
// therefore tries all 305 cuts from 0 to 304, the uncut input included.
TEST(TurnRecordReading, InputCutAtEveryLengthGivesTheWholeRecordsOrInvalidFileFormat) {
    const Bytes first = turnRecordBytes(
        firstTurn, {chunkBytes("ABCD", 2, pattern(5, 1)), chunkBytes("MARK", 2, pattern(24, 2))});
    const Bytes second = turnRecordBytes(
        secondTurn, {chunkBytes("EMPT", 0, {}), chunkBytes("LAST", 3, pattern(3, 3))});
    const Bytes whole = concat({first, second});
    const std::vector<std::size_t> recordStarts = {0, first.size()};
    const std::vector<Timestamp> timestamps = {firstTurn, secondTurn};

    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE("input cut at " + std::to_string(cut) + " bytes");
        const Bytes prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));

        // The expected result is worked out from the cut and the record boundaries alone, without
        // looking at what the reader returned.
        std::size_t wholeRecords = 0;
        std::size_t wholeEnd = 0;
        std::string expectedOutput;
        std::string expectedFailure;
        for (std::size_t i = 0; i < recordStarts.size(); ++i) {
            const std::size_t end =
                i + 1 < recordStarts.size() ? recordStarts[i + 1] : whole.size();
            if (cut >= end) {
                ++wholeRecords;
                wholeEnd = end;
                expectedOutput += turnLine(timestamps[i]);
                continue;
            }
            const std::size_t present = cut - recordStarts[i];
            // Fewer than 8 bytes cannot hold tag and length, and count as the normal end of the
            // input. A cut at 172 leaves 7 such bytes and gives one record without a failure; at
            // 173 the tag and length are complete, so the run fails. From 281 on, the second
            // header is whole too and its turn line comes before the error line.
            if (present >= 8) {  // a record begins, but the input ends inside it
                if (present >= recordHeaderBytes) {
                    expectedOutput += turnLine(timestamps[i]);
                }
                expectedFailure = "invalid file format";
                expectedOutput += "ERROR: invalid file format\n";
            }
            // Nothing can follow a record that is cut short, so later records add nothing to the
            // expectation.
            break;
        }

        ReadResult result = readRecords(prefix);
        EXPECT_EQ(result.failure, expectedFailure);
        EXPECT_EQ(result.output, expectedOutput);
        // Records completed before the failure stay in the result, and writing them gives exactly
        // the input up to the last whole record.
        ASSERT_EQ(result.records.size(), wholeRecords);
        EXPECT_EQ(writeRecords(result.records),
                  Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(wholeEnd)));
    }
}

class WrongRecordTagTest : public testing::TestWithParam<std::string> {};

// A wrong tag ends the reading quietly, like the end of the input, and is not a format error. The
// values change case, single letters and order; "\xD4URN" is "TURN" with the top bit of its first
// byte set, which a 7-bit comparison would miss.
TEST_P(WrongRecordTagTest, GivesNoRecordAndPrintsNothing) {
    Bytes input = turnRecordBytes(firstTurn, {chunkBytes("DATA", 1, pattern(4, 1))});
    // Overwrites the record tag in place, so each parameter must be exactly 4 bytes long. The rest
    // of the record stays valid, which leaves the tag as the only reason to stop.
    std::copy(GetParam().begin(), GetParam().end(), input.begin());

    const ReadResult result = readRecords(input);
    EXPECT_EQ(result.failure, "");
    EXPECT_EQ(result.output, "");
    EXPECT_TRUE(result.records.empty());
    EXPECT_EQ(result.position, 8u) << "the tag and the length are consumed, nothing more";
}

INSTANTIATE_TEST_SUITE_P(Tags, WrongRecordTagTest,
                         testing::Values("turn", "Turn", "tURN", "TURn", "TUrN", "XURN", "TXRN",
                                         "TUXN", "TURX", std::string("TUR\0", 4),
                                         std::string("\0URN", 4), "\xD4URN", "URNT", "NRUT"),
                         [](const testing::TestParamInfo<std::string>& info) {
                             return bytesName(info.param);
                         });

// Zero bytes are placed first, in the middle and last. Printing the stamp as a C string would stop
// at byte 0 and show nothing of it; the expected line is the tab and "Turn " (6 bytes), all 18
// stamp bytes and the newline.
TEST(TurnRecordReading, TimestampWithZeroBytesIsPrintedWhole) {
    Timestamp timestamp = makeTimestamp("a b c d e f g h i");
    timestamp[0] = 0;
    timestamp[7] = 0;
    timestamp[8] = 0;
    timestamp[17] = 0;
    const ReadResult result = readRecords(turnRecordBytes(timestamp, {}));
    ASSERT_EQ(result.records.size(), 1u);
    EXPECT_EQ(result.output.size(), 6u + 18u + 1u);
    EXPECT_EQ(result.output, "\tTurn " + std::string("\0 b c d\0\0 f g h i\0", 18) + "\n");
}

TEST(TurnRecordWriting, NewChunkWithStaleSizeIsWrittenWithItsPayloadLength) {
    ReadResult result =
        readRecords(turnRecordBytes(firstTurn, {chunkBytes("DATA", 1, pattern(5, 1))}));
    ASSERT_EQ(result.records.size(), 1u);
    TurnRecord& record = result.records[0];

    Chunk marks(tagOf("MARK"));
    const Bytes markers = pattern(12, 7);
    marks.payload.append(markers.data(), 12);
    marks.count = 1;
    // Makes sure that the size really is out of date: the payload holds 12 bytes, but appending to
    // it did not touch the field.
    ASSERT_EQ(marks.size, 0);
    record.chunks.push_back(std::move(marks));

    std::vector<TurnRecord> records;
    records.push_back(std::move(record));
    const Bytes written = writeRecords(records);
    // L sits at byte 4, behind the tag. It is computed from the payloads as (10 + 5) + (10 + 12) =
    // 37; the stale size would have given 25.
    EXPECT_EQ(loadS32(written.data() + 4), 15 + 22) << "L grows by 10 + 12";
    EXPECT_EQ(written, turnRecordBytes(firstTurn, {chunkBytes("DATA", 1, pattern(5, 1)),
                                                   chunkBytes("MARK", 1, markers)}));
    // Writing changes the record it is given, which is why the caller's own chunk shows the new
    // size afterwards.
    EXPECT_EQ(records[0].chunks[1].size, 12) << "the size is brought up to date";
}

// The payload shrinks from 36 to 12 bytes while size still says 36. L must drop from 46 + 11 = 57
// to 22 + 11 = 33, and the REST chunk behind it shows that no byte of the old length is left
// between the two.
TEST(TurnRecordWriting, ChangedPayloadIsWrittenWithItsNewLength) {
    ReadResult result = readRecords(turnRecordBytes(
        firstTurn, {chunkBytes("MARK", 3, pattern(36, 1)), chunkBytes("REST", 1, {0x42})}));
    ASSERT_EQ(result.records.size(), 1u);
    Chunk& marks = result.records[0].chunks[0];
    ASSERT_EQ(marks.size, 36);
    marks.payload.clear();
    const Bytes shorter = pattern(12, 9);
    marks.payload.append(shorter.data(), 12);
    marks.count = 1;

    EXPECT_EQ(writeRecords(result.records),
              turnRecordBytes(firstTurn,
                              {chunkBytes("MARK", 1, shorter), chunkBytes("REST", 1, {0x42})}));
}

// Unlike size and L, the count is never derived from the payload when writing. A negative count
// over 24 bytes and a count of 5 over no bytes both go out unchanged, so code that edits a payload
// has to set the count itself, as the tests above do.
TEST(TurnRecordWriting, CountIsWrittenAsItStandsNotAsThePayloadSuggests) {
    ReadResult result = readRecords(turnRecordBytes(
        firstTurn, {chunkBytes("MARK", 2, pattern(24, 1)), chunkBytes("MARK", 5, {})}));
    ASSERT_EQ(result.records.size(), 1u);
    result.records[0].chunks[0].count = -7;

    const Bytes written = writeRecords(result.records);
    EXPECT_EQ(written, turnRecordBytes(firstTurn, {chunkBytes("MARK", -7, pattern(24, 1)),
                                                   chunkBytes("MARK", 5, {})}));
}

// An output stream that records each hand-over: how, where from and how many bytes.
class HandOvers final : public OutputStream {
  public:
    struct HandOver {
        bool kept;
        const void* data;
        std::size_t size;
    };
    void write(const void* data, std::size_t size) override {
        handOvers.push_back({false, data, size});
    }
    void writeKept(const void* data, std::size_t size) override {
        handOvers.push_back({true, data, size});
    }
    bool failed() const override { return false; }
    std::vector<HandOver> handOvers;
};

TEST(TurnRecordWriting, PayloadsAreHandedOverInPlaceAndTheHeadersCopied) {
    ReadResult result = readRecords(turnRecordBytes(
        firstTurn, {chunkBytes("DATA", 1, pattern(40, 1)), chunkBytes("MARK", 0, {})}));
    ASSERT_EQ(result.records.size(), 1u);
    const TurnRecord& record = result.records[0];
    HandOvers out;
    writeTurnRecord(result.records[0], out);
    // The order is tag with L, header, then for each chunk its header and its payload. Two chunks
    // make 2 + 2 * 2 = 6 hand-overs, with payloads at 3 and 5. The empty payload of MARK gets a
    // hand-over of its own, with size 0.
    ASSERT_EQ(out.handOvers.size(), 2u + 2 * 2);
    const std::size_t copiedSizes[] = {8, 108, 10, 10};
    const std::size_t copiedAt[] = {0, 1, 2, 4};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE("copied hand-over " + std::to_string(i));
        EXPECT_FALSE(out.handOvers[copiedAt[i]].kept);
        EXPECT_EQ(out.handOvers[copiedAt[i]].size, copiedSizes[i]);
    }
    for (std::size_t chunk = 0; chunk < 2; ++chunk) {
        SCOPED_TRACE("payload of chunk " + std::to_string(chunk));
        const HandOvers::HandOver& payload = out.handOvers[3 + 2 * chunk];
        EXPECT_TRUE(payload.kept);
        // The address must be that of the record's own buffer. A stream that holds on to it
        // therefore depends on the payload staying alive and unchanged until the bytes are out.
        EXPECT_EQ(payload.data, record.chunks[chunk].payload.data());
        EXPECT_EQ(payload.size, record.chunks[chunk].payload.size());
    }
}

// An output stream that takes `limit` bytes and records a failure at the first byte beyond.
class FullDisk final : public OutputStream {
  public:
    explicit FullDisk(std::size_t limit) : room(limit) {}
    void write(const void*, std::size_t size) override {
        if (size > room) {
            failure = true;
        }
        // The failure is tested first because room is unsigned, and room - size would wrap to a
        // huge value for a write that does not fit. After a failure room stays 0 and the flag is
        // never cleared.
        room = failure ? 0 : room - size;
    }
    bool failed() const override { return failure; }

  private:
    std::size_t room;
    bool failure = false;
};

class WriteFailureTest : public testing::TestWithParam<std::size_t> {};

// The record takes 116 + 50 + 10 = 176 bytes. With room for 175, the writes up to the DATA payload
// leave 9 bytes and the last chunk header fails, so the stream's state has to be checked after the
// final write as well.
TEST_P(WriteFailureTest, EndsTheRunWithWriteError) {
    ReadResult result = readRecords(turnRecordBytes(
        firstTurn, {chunkBytes("DATA", 1, pattern(40, 1)), chunkBytes("MARK", 0, {})}));
    ASSERT_EQ(result.records.size(), 1u);
    FullDisk out(GetParam());
    std::string failure;
    // failureOf runs inside the capture, so one call yields both the message of the error exit and
    // the line it prints. Comparing the whole output also shows that writing prints no turn line.
    EXPECT_EQ(standardOutputOf(
                  [&] { failure = failureOf([&] { writeTurnRecord(result.records[0], out); }); }),
              "ERROR: write error\n");
    EXPECT_EQ(failure, "write error");
}

// Room for nothing, for part of the tag, the header, a chunk header, a payload, all but the
// last byte.
INSTANTIATE_TEST_SUITE_P(Room, WriteFailureTest,
                         testing::Values(0, 3, 60, 120, 140, recordHeaderBytes + 60 - 1),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             return "RoomFor" + std::to_string(info.param) + "Bytes";
                         });

// The stream is made to fail before the record is handed over, so the writer has to go by the
// state of the stream and not just by what its own writes did.
TEST(TurnRecordWriting, FailureLeftOverFromAnEarlierWriteIsReported) {
    ReadResult result = readRecords(turnRecordBytes(firstTurn, {}));
    ASSERT_EQ(result.records.size(), 1u);
    MemoryOutputStream out;
    out.failFromNowOn();
    std::string failure;
    EXPECT_EQ(standardOutputOf(
                  [&] { failure = failureOf([&] { writeTurnRecord(result.records[0], out); }); }),
              "ERROR: write error\n");
    EXPECT_EQ(failure, "write error");
}

// All four tag bytes are compared, case included, and "MAR" with a zero byte is a tag of its own
// rather than a shorter "MARK". Of the two MARK chunks the one at index 2 wins. The result points
// into record.chunks and is not a copy.
TEST(FindChunk, ReturnsTheFirstChunkWithExactlyThisTag) {
    ReadResult result = readRecords(turnRecordBytes(
        firstTurn, {chunkBytes("mark", 1, {}), chunkBytes("MARx", 2, {}), chunkBytes("MARK", 3, {}),
                    chunkBytes("MARK", 4, {}), chunkBytes(std::string("MAR\0", 4), 5, {})}));
    ASSERT_EQ(result.records.size(), 1u);
    TurnRecord& record = result.records[0];

    EXPECT_EQ(findChunk(record, tagOf("MARK")), &record.chunks[2]);
    EXPECT_EQ(findChunk(record, tagOf("mark")), &record.chunks[0]);
    EXPECT_EQ(findChunk(record, ChunkTag{'M', 'A', 'R', 0}), &record.chunks[4]);
    EXPECT_EQ(findChunk(record, tagOf("Mark")), nullptr);
    EXPECT_EQ(findChunk(record, tagOf("ARKM")), nullptr);

    TurnRecord empty;
    EXPECT_EQ(findChunk(empty, tagOf("MARK")), nullptr);
}

// findTurn searches the global turnList, so the state is reset on both sides of each test: before,
// to start from an empty list, and after, so that no record reaches a later test.
class FindTurnTest : public testing::Test {
  protected:
    void SetUp() override { resetProgramState(); }
    void TearDown() override { resetProgramState(); }

    // Appends a record whose header holds these bytes from its first byte on.
    TurnRecord& addRecord(const Bytes& headerStart) {
        TurnRecord record;
        std::copy(headerStart.begin(), headerStart.end(), record.header.begin());
        turnList.push_back(std::move(record));
        return turnList.back();
    }
    // Appends a record with this time stamp at header bytes 2 to 19.
    TurnRecord& addRecord(const Timestamp& timestamp) {
        Bytes start = {0x11, 0x22};
        start.insert(start.end(), timestamp.begin(), timestamp.end());
        return addRecord(start);
    }
};

TEST_F(FindTurnTest, EmptyTurnListHasNoTurn) {
    EXPECT_EQ(findTurn(firstTurn), nullptr);
    EXPECT_EQ(findTurn(Timestamp{}), nullptr);
}

TEST_F(FindTurnTest, ReturnsTheFirstRecordWithAnEqualTimestamp) {
    addRecord(firstTurn);
    addRecord(secondTurn);
    addRecord(secondTurn);
    // Two records carry this stamp, at index 1 and 2, and the earlier one is returned.
    EXPECT_EQ(findTurn(secondTurn), &turnList[1]);
    EXPECT_EQ(findTurn(firstTurn), &turnList[0]);
}

// Each of the first four records misses the wanted stamp in one way: wrong position, last byte,
// first byte, or spaces in place of the final ":0". Only the exact record added afterwards, at
// index 4, may be found.
TEST_F(FindTurnTest, ComparesAllEighteenBytesAtHeaderBytesTwoToNineteen) {
    // The time stamp at header bytes 0 to 17 instead: bytes 2 to 19 differ.
    addRecord(Bytes(secondTurn.begin(), secondTurn.end()));
    Timestamp lastByteDiffers = secondTurn;
    lastByteDiffers[17] = '1';
    addRecord(lastByteDiffers);
    Timestamp firstByteDiffers = secondTurn;
    firstByteDiffers[0] = '1';
    addRecord(firstByteDiffers);
    addRecord(makeTimestamp("01/09/2026 10:00"));  // padded with two spaces
    EXPECT_EQ(findTurn(secondTurn), nullptr);

    addRecord(secondTurn);
    EXPECT_EQ(findTurn(secondTurn), &turnList[4]);
}

// A stamp of zero bytes is an ordinary value, not a sign for "no turn". The first record differs
// from it in byte 17 alone, so a comparison that stopped at the first zero byte would wrongly
// return index 0.
TEST_F(FindTurnTest, FindsATimestampOfZeroBytes) {
    Timestamp lastByteSet{};
    lastByteSet[17] = 1;
    addRecord(lastByteSet);
    addRecord(Timestamp{});
    EXPECT_EQ(findTurn(Timestamp{}), &turnList[1]);
}

}  // namespace
