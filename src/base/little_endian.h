// Little-endian integers in file bytes: the one place where multi-byte values are taken
// apart and put together.
//
// Every multi-byte integer in the program's files is little-endian, whatever the byte order of
// the machine. Values are assembled byte by byte, least significant first; signed fields are
// the two's-complement reading of the same bits.
#pragma once

#include <cstdint>

inline std::uint16_t loadU16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline std::uint32_t loadU32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) |
           (static_cast<std::uint32_t>(bytes[3]) << 24);
}

inline std::int16_t loadS16(const std::uint8_t* bytes) {
    return static_cast<std::int16_t>(loadU16(bytes));
}

inline std::int32_t loadS32(const std::uint8_t* bytes) {
    return static_cast<std::int32_t>(loadU32(bytes));
}

inline void storeU16(std::uint8_t* bytes, std::uint32_t value) {
    bytes[0] = static_cast<std::uint8_t>(value);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void storeU32(std::uint8_t* bytes, std::uint32_t value) {
    bytes[0] = static_cast<std::uint8_t>(value);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
    bytes[2] = static_cast<std::uint8_t>(value >> 16);
    bytes[3] = static_cast<std::uint8_t>(value >> 24);
}
