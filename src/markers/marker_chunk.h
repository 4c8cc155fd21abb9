// The "MARK" chunk of the current turn: one coloured marker per high-id minefield.
//
// The payload is `count` markers back to back, then any further bytes (the trailing bytes),
// which are carried along uninterpreted. A marker is six 16-bit little-endian words:
//
//   word  bytes  content of a marker made here
//      0    0-1  colour of the owner's race * 256 + 7 (low 16 bits)
//      1    2-3  the minefield's x
//      2    4-5  the minefield's y
//      3    6-7  0
//      4    8-9  ownMarkerTag, 4711: the marker is this program's own
//      5  10-11  integer square root of the minefield's units (0 when negative)
//
// An update drops every marker whose word 4 is 4711, keeps all other markers unchanged and in
// order, adds a fresh marker per entry of minefieldTable in ascending id order, and keeps the
// trailing bytes behind them. Only whole markers inside the payload are examined; when the
// count claims more, the rest of the payload counts as trailing bytes. The count is a signed
// 16-bit number, so a chunk that would need more than 32767 markers ends the run before
// anything is written.
#pragma once

#include <cstdint>
#include <limits>

#include "database/turn_record.h"

constexpr ChunkTag markerChunkTag = {'M', 'A', 'R', 'K'};
constexpr std::uint32_t markerSize = 12;
constexpr std::uint32_t markerTagOffset = 8;  // word 4
constexpr std::uint16_t ownMarkerTag = 4711;
constexpr std::int64_t largestMarkerCount = std::numeric_limits<std::int16_t>::max();

// Appends one marker per minefield to the chunk and prints the new total.
void appendMinefieldMarkers(Chunk& chunk);

// Prints "Creating new markers...\n" and returns a new, filled "MARK" chunk.
Chunk createMarkerChunk();

// Prints "Modifying markers...\n" and rebuilds the chunk's payload and count in place.
void updateMarkerChunk(Chunk& chunk);

// The largest r with r * r not above `value`; 0 for negative values.
std::int32_t integerSquareRoot(std::int32_t value);
