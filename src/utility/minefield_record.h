// MinefieldRecord: one minefield of the utility file, kept as read.
//
//   offset  size  field
//        0     2  id, signed
//        2     2  x, signed
//        4     2  y, signed
//        6     2  owner, signed: the owning race
//        8     4  units, signed
//       12     6  not interpreted
//
// Markers are made only for the minefields whose id is above highestLowId; the others are
// counted and dropped when the utility file is read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr std::int16_t highestLowId = 500;

struct MinefieldRecord {
    static constexpr std::size_t encodedSize = 18;

    std::int16_t id = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t owner = 0;
    std::int32_t units = 0;
    std::array<std::uint8_t, 6> rest{};
};

MinefieldRecord decodeMinefieldRecord(const std::uint8_t* bytes);
