// Timestamp: the 18 bytes that identify a turn.
//
// Two time stamps are equal when all 18 bytes are equal: there is no terminator, no case
// folding and no trimming. A turn record holds its time stamp at bytes 2 to 19 of its header;
// the utility file holds the current turn's in its type 13 records.
#pragma once

#include <array>
#include <cstdint>

constexpr std::size_t timestampSize = 18;
using Timestamp = std::array<std::uint8_t, timestampSize>;
