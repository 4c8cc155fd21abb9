// Little-endian integers: the bytes of a file read least significant first, whatever the byte
// order of the machine, signed fields the two's-complement reading of the same bits; and
// stored back as the same bytes.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "base/little_endian.h"

namespace {

// Two bytes in file order with both readings of the same bits.
struct WordCase {
    std::array<std::uint8_t, 2> bytes;
    std::uint16_t unsignedValue;
    std::int16_t signedValue;
};

struct LongCase {
    std::array<std::uint8_t, 4> bytes;
    std::uint32_t unsignedValue;
    std::int32_t signedValue;
};

TEST(LittleEndian, TwoBytesReadLeastSignificantFirstAndStoreBack) {
    // The values sit on both sides of the sign bit: FF 7F is 32767 either way, while 00 80 is
    // 32768 unsigned and -32768 signed. FF 00 must stay 255, so a low byte with its top bit set
    // may not be sign-extended.
    const WordCase cases[] = {
        {{0x00, 0x00}, 0, 0},           {{0x34, 0x12}, 0x1234, 0x1234},
        {{0xFF, 0x00}, 0x00FF, 0x00FF}, {{0xFF, 0x7F}, 0x7FFF, 32767},
        {{0x00, 0x80}, 0x8000, -32768}, {{0xFE, 0xFF}, 0xFFFE, -2},
        {{0xFF, 0xFF}, 0xFFFF, -1},
    };
    for (const WordCase& word : cases) {
        SCOPED_TRACE(testing::PrintToString(word.bytes));
        EXPECT_EQ(loadU16(word.bytes.data()), word.unsignedValue);
        EXPECT_EQ(loadS16(word.bytes.data()), word.signedValue);
        // One byte longer than the value, so that a store running past its two bytes would
        // overwrite the last 0xAA.
        std::array<std::uint8_t, 3> stored{0xAA, 0xAA, 0xAA};
        storeU16(stored.data(), word.unsignedValue);
        EXPECT_EQ(stored, (std::array<std::uint8_t, 3>{word.bytes[0], word.bytes[1], 0xAA}));
    }
}

TEST(LittleEndian, FourBytesReadLeastSignificantFirstAndStoreBack) {
    // 00 00 01 00 must give 65536, which a reading of only the low two bytes would lose. F6 FF FF
    // FF is 2^32 - 10 unsigned and therefore -10 signed.
    const LongCase cases[] = {
        {{0x00, 0x00, 0x00, 0x00}, 0, 0},
        {{0x78, 0x56, 0x34, 0x12}, 0x12345678, 0x12345678},
        {{0xFF, 0x00, 0x00, 0x00}, 0x000000FF, 0xFF},
        {{0x00, 0x00, 0x01, 0x00}, 0x00010000, 0x10000},
        {{0xFF, 0xFF, 0xFF, 0x7F}, 0x7FFFFFFF, 2147483647},
        {{0x00, 0x00, 0x00, 0x80}, 0x80000000, INT32_MIN},
        {{0xF6, 0xFF, 0xFF, 0xFF}, 0xFFFFFFF6, -10},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF, -1},
    };
    for (const LongCase& word : cases) {
        SCOPED_TRACE(testing::PrintToString(word.bytes));
        EXPECT_EQ(loadU32(word.bytes.data()), word.unsignedValue);
        EXPECT_EQ(loadS32(word.bytes.data()), word.signedValue);
        // The fifth byte is the guard here.
        std::array<std::uint8_t, 5> stored{0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
        storeU32(stored.data(), word.unsignedValue);
        EXPECT_EQ(stored, (std::array<std::uint8_t, 5>{word.bytes[0], word.bytes[1], word.bytes[2],
                                                       word.bytes[3], 0xAA}));
    }
}

TEST(LittleEndian, TwoBytesStoreOnlyTheLowSixteenBitsOfTheValue) {
    std::array<std::uint8_t, 3> stored{0xAA, 0xAA, 0xAA};
    // The low half 0x1234 is stored as 34 12; the upper half 0xABCD must vanish without reaching
    // the third byte.
    storeU16(stored.data(), 0xABCD1234u);
    EXPECT_EQ(stored, (std::array<std::uint8_t, 3>{0x34, 0x12, 0xAA}));
}

}  // namespace
