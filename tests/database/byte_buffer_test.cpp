// ByteBuffer: how its capacity grows, by appends from memory and from a stream, the
// little-endian words it appends and reads, and the byte sum over the bytes in use.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "database/byte_buffer.h"
#include "support/bytes.h"
#include "support/case_name.h"
#include "support/memory_input_stream.h"

namespace {

// `count` bytes that differ from their neighbours, so that a copy to the wrong place shows.
Bytes patternBytes(std::uint32_t count, std::uint8_t seed) {
    Bytes bytes(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed + i * 13);
    }
    return bytes;
}

Bytes contentOf(const ByteBuffer& buffer) {
    return Bytes(buffer.data(), buffer.data() + buffer.size());
}

struct GrowthCase {
    const char* name;
    std::vector<std::uint32_t> appends;  // the byte counts appended, one after the other
    std::uint32_t capacity;              // the capacity after the last of them
};

class ByteBufferGrowthTest : public testing::TestWithParam<GrowthCase> {};

TEST_P(ByteBufferGrowthTest, EndsWithThisCapacityAndKeepsEveryByte) {
    ByteBuffer buffer;
    Bytes expected;
    std::uint8_t seed = 1;
    for (const std::uint32_t count : GetParam().appends) {
        const Bytes more = patternBytes(count, seed++);
        buffer.append(more.data(), count);
        expected.insert(expected.end(), more.begin(), more.end());
    }
    EXPECT_EQ(buffer.capacity(), GetParam().capacity);
    EXPECT_EQ(buffer.size(), expected.size());
    EXPECT_EQ(contentOf(buffer), expected);
}

// The same appends, their bytes read from a stream straight into the buffer.
TEST_P(ByteBufferGrowthTest, AppendsFromAStreamEndTheSame) {
    Bytes source;
    std::uint8_t seed = 1;
    for (const std::uint32_t count : GetParam().appends) {
        const Bytes more = patternBytes(count, seed++);
        source.insert(source.end(), more.begin(), more.end());
    }
    MemoryInputStream in(source.data(), source.size());
    ByteBuffer buffer;
    for (const std::uint32_t count : GetParam().appends) {
        EXPECT_EQ(buffer.appendFrom(in, count), count);
    }
    EXPECT_FALSE(in.failed());
    EXPECT_EQ(buffer.capacity(), GetParam().capacity);
    EXPECT_EQ(contentOf(buffer), source);
}

INSTANTIATE_TEST_SUITE_P(
    Appends, ByteBufferGrowthTest,
    testing::Values(
        GrowthCase{"NewBuffer", {}, 128}, GrowthCase{"EmptyAppend", {0}, 128},
        GrowthCase{"ExactlyTheInitialRoom", {128}, 128},
        GrowthCase{"InitialRoomInSmallSteps", {2, 12, 100, 14}, 128},
        GrowthCase{"OneByteBeyondTheInitialRoom", {128, 1}, 256},
        GrowthCase{"LargeFirstAppendGetsExactlyItsSize", {300}, 300},
        GrowthCase{"FirstAppendOneBeyond", {129}, 129},
        // With 100 bytes in use and room for 128, twice the bytes in use (200) beats the
        // request (150), but not a request of 300. Doubling the capacity would give 256.
        GrowthCase{"DoublesTheBytesInUseNotTheCapacity", {100, 50}, 200},
        GrowthCase{"RequestAboveTwiceTheBytesInUse", {100, 200}, 300},
        GrowthCase{"RequestEqualToTwiceTheBytesInUse", {128, 128}, 256},
        GrowthCase{"OneByteBeyondALargeBuffer", {300, 1}, 600},
        // 12-byte steps: 128 is outgrown at 120 bytes in use, then 240, 480 and 960.
        GrowthCase{"ManySmallAppends", std::vector<std::uint32_t>(100, 12), 1920}),
    caseName);

TEST(ByteBuffer, NewBufferIsEmptyWithRoomFor128Bytes) {
    const ByteBuffer buffer;
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_EQ(buffer.capacity(), 128u);
    EXPECT_EQ(buffer.byteSum(), 0u);
    EXPECT_NE(buffer.data(), nullptr);
}

TEST(ByteBuffer, AppendsWithinTheCapacityKeepTheStorage) {
    ByteBuffer buffer;
    const std::uint8_t* storage = buffer.data();
    const Bytes bytes = patternBytes(128, 7);
    for (std::uint32_t i = 0; i < 128; i += 16) {
        buffer.append(bytes.data() + i, 16);
    }
    EXPECT_EQ(buffer.data(), storage);
    EXPECT_EQ(contentOf(buffer), bytes);
}

TEST(ByteBuffer, ClearKeepsTheCapacityAndAGrowthAfterItGivesExactlyTheRequest) {
    ByteBuffer buffer;
    const Bytes first = patternBytes(200, 3);
    buffer.append(first.data(), 200);
    ASSERT_EQ(buffer.capacity(), 200u);
    const std::uint8_t* storage = buffer.data();

    buffer.clear();
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_EQ(buffer.capacity(), 200u);
    EXPECT_EQ(buffer.byteSum(), 0u) << "the sum must cover only the bytes in use";

    // Up to the old capacity nothing is allocated: the storage stays where it was.
    const Bytes second = patternBytes(200, 90);
    buffer.append(second.data(), 150);
    buffer.append(second.data() + 150, 50);
    EXPECT_EQ(buffer.data(), storage);
    EXPECT_EQ(buffer.capacity(), 200u);
    EXPECT_EQ(contentOf(buffer), second);

    // Beyond it, a buffer with 0 bytes in use grows to exactly the requested size.
    buffer.clear();
    const Bytes third = patternBytes(250, 40);
    buffer.append(third.data(), 250);
    EXPECT_EQ(buffer.capacity(), 250u);
    EXPECT_EQ(contentOf(buffer), third);
}

TEST(ByteBuffer, ReserveGrowsByTheSameRuleAndKeepsTheBytes) {
    ByteBuffer buffer;
    const Bytes bytes = patternBytes(100, 5);
    buffer.append(bytes.data(), 100);
    buffer.reserve(128);  // there is room already
    EXPECT_EQ(buffer.capacity(), 128u);
    buffer.reserve(129);  // twice the 100 bytes in use
    EXPECT_EQ(buffer.capacity(), 200u);
    buffer.reserve(1000);
    EXPECT_EQ(buffer.capacity(), 1000u);
    buffer.reserve(10);  // never shrinks
    EXPECT_EQ(buffer.capacity(), 1000u);
    EXPECT_EQ(buffer.size(), 100u);
    EXPECT_EQ(contentOf(buffer), bytes);
}

struct WordCase {
    const char* name;
    std::uint32_t value;
    Bytes bytes;
};

class AppendU16Test : public testing::TestWithParam<WordCase> {};

TEST_P(AppendU16Test, AppendsTheLowSixteenBitsLeastSignificantFirst) {
    ByteBuffer buffer;
    buffer.appendU16(GetParam().value);
    EXPECT_EQ(contentOf(buffer), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Values, AppendU16Test,
    testing::Values(WordCase{"Tag4711", 4711, {0x67, 0x12}},
                    WordCase{"MinusOne", static_cast<std::uint32_t>(-1), {0xFF, 0xFF}},
                    WordCase{"HigherBitsDropped", 4711 + 65536, {0x67, 0x12}},
                    WordCase{"Zero", 0, {0x00, 0x00}},
                    WordCase{"HighBitOnly", 0x8000, {0x00, 0x80}},
                    WordCase{"ColourWord", 12 * 256 + 7, {0x07, 0x0C}}),
    caseName);

class AppendU32Test : public testing::TestWithParam<WordCase> {};

TEST_P(AppendU32Test, AppendsFourBytesLeastSignificantFirst) {
    ByteBuffer buffer;
    buffer.appendU32(GetParam().value);
    EXPECT_EQ(contentOf(buffer), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Values, AppendU32Test,
    testing::Values(WordCase{"Tag4711", 4711, {0x67, 0x12, 0x00, 0x00}},
                    WordCase{"AllFourBytesDiffer", 0x01020304, {0x04, 0x03, 0x02, 0x01}},
                    WordCase{"MinusOne", 0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}},
                    WordCase{"HighBitOnly", 0x80000000, {0x00, 0x00, 0x00, 0x80}}),
    caseName);

TEST(ByteBuffer, WordsFollowTheBytesAlreadyInUse) {
    ByteBuffer buffer;
    const std::uint8_t first = 0xAA;
    buffer.append(&first, 1);
    buffer.appendU16(0x1234);
    buffer.appendU32(0x89ABCDEF);
    buffer.appendU16(0xFFFF);
    EXPECT_EQ(contentOf(buffer), (Bytes{0xAA, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89, 0xFF, 0xFF}));
}

TEST(ByteBuffer, ReadsWordsLittleEndianAndNeverNegative) {
    ByteBuffer buffer;
    const Bytes bytes = {0x67, 0x12, 0xFF, 0xFF, 0x00, 0x80, 0x04, 0x03, 0x02, 0x01};
    buffer.append(bytes.data(), static_cast<std::uint32_t>(bytes.size()));

    EXPECT_EQ(buffer.readU16(0), 4711);
    // Taken as a plain int, so that a signed 16-bit result would show as -1.
    EXPECT_EQ(static_cast<int>(buffer.readU16(2)), 65535);
    EXPECT_EQ(static_cast<int>(buffer.readU16(4)), 0x8000);
    EXPECT_EQ(buffer.readU16(1), 0xFF12) << "an odd offset";
    EXPECT_EQ(buffer.readU32(6), 0x01020304u);
    EXPECT_EQ(buffer.readU32(2), 0x8000FFFFu);
}

struct SumCase {
    const char* name;
    Bytes bytes;
    std::uint32_t sum;
};

class ByteSumTest : public testing::TestWithParam<SumCase> {};

TEST_P(ByteSumTest, AddsTheBytesInUseAsUnsignedValues) {
    ByteBuffer buffer;
    buffer.append(GetParam().bytes.data(), static_cast<std::uint32_t>(GetParam().bytes.size()));
    EXPECT_EQ(buffer.byteSum(), GetParam().sum);
}

INSTANTIATE_TEST_SUITE_P(
    Buffers, ByteSumTest,
    testing::Values(SumCase{"Empty", {}, 0}, SumCase{"TwoHighBytes", {0xFF, 0xFF}, 510},
                    SumCase{"MixedBytes", {0x01, 0x80, 0x7F, 0x00}, 256},
                    SumCase{"BeyondTheInitialRoom", Bytes(300, 0xFF), 300 * 255}),
    caseName);

// A stream that holds fewer bytes than asked: the buffer keeps the bytes there were, has grown
// for the whole request, and the shortfall is the stream's failure, which stops later appends.
TEST(ByteBuffer, AppendFromAShortStreamKeepsWhatItDeliveredAndTheStreamFails) {
    const Bytes source = patternBytes(300, 4);
    MemoryInputStream in(source.data(), source.size());
    ByteBuffer buffer;
    EXPECT_EQ(buffer.appendFrom(in, 100), 100u);
    EXPECT_EQ(buffer.appendFrom(in, 400), 200u);
    EXPECT_TRUE(in.failed());
    EXPECT_EQ(buffer.capacity(), 500u);
    EXPECT_EQ(contentOf(buffer), source);
    EXPECT_EQ(buffer.appendFrom(in, 10), 0u);
    EXPECT_EQ(buffer.size(), 300u);
}

TEST(ByteBuffer, MovingHandsTheStorageOnWhole) {
    ByteBuffer original;
    const Bytes bytes = patternBytes(40, 9);
    original.append(bytes.data(), 40);
    const std::uint8_t* storage = original.data();

    ByteBuffer moved(std::move(original));
    EXPECT_EQ(moved.data(), storage);
    EXPECT_EQ(moved.size(), 40u);
    EXPECT_EQ(moved.capacity(), 128u);
    EXPECT_EQ(contentOf(moved), bytes);
}

}  // namespace
