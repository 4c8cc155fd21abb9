#include "markers/marker_chunk.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/console.h"
#include "base/little_endian.h"
#include "config/configuration.h"
#include "utility/utility_file.h"

namespace {

void requireRoomForMarkers(const Chunk& chunk, std::size_t added) {
    const std::int64_t total = chunk.count + static_cast<std::int64_t>(added);
    if (total > largestMarkerCount) {
        fail("too many markers: " + std::to_string(total) +
             " do not fit into the MARK chunk, which holds at most " +
             std::to_string(largestMarkerCount));
    }
}

}  // namespace

std::int32_t integerSquareRoot(std::int32_t value) {
    if (value <= 0) {
        return 0;
    }
    // The square root in double precision is within one of the answer for every 32-bit
    // value; the two loops settle the last step exactly.
    auto root = static_cast<std::int64_t>(std::sqrt(static_cast<double>(value)));
    while (root * root > value) {
        --root;
    }
    while ((root + 1) * (root + 1) <= value) {
        ++root;
    }
    return static_cast<std::int32_t>(root);
}

void appendMinefieldMarkers(Chunk& chunk) {
    requireRoomForMarkers(chunk, minefieldTable.size());
    // Room for every new marker at once; at most 32767 markers of 12 bytes, so no overflow.
    chunk.payload.reserve(chunk.payload.size() +
                          markerSize * static_cast<std::uint32_t>(minefieldTable.size()));
    minefieldTable.forEachInIdOrder([&chunk](const MinefieldRecord& minefield) {
        const std::int32_t color = raceColor(minefield.owner);
        std::uint8_t marker[markerSize];
        storeU16(marker, static_cast<std::uint32_t>(color) * 256 + 7);
        storeU16(marker + 2, static_cast<std::uint16_t>(minefield.x));
        storeU16(marker + 4, static_cast<std::uint16_t>(minefield.y));
        storeU16(marker + 6, 0);
        storeU16(marker + markerTagOffset, ownMarkerTag);
        storeU16(marker + 10, static_cast<std::uint32_t>(integerSquareRoot(minefield.units)));
        chunk.payload.append(marker, markerSize);
        ++chunk.count;
    });
    print("\tTotal " + std::to_string(chunk.count) + " markers\n");
}

Chunk createMarkerChunk() {
    print("Creating new markers...\n");
    Chunk chunk(markerChunkTag);
    appendMinefieldMarkers(chunk);
    return chunk;
}

void updateMarkerChunk(Chunk& chunk) {
    print("Modifying markers...\n");
    ByteBuffer old;
    old.append(chunk.payload.data(), chunk.payload.size());
    chunk.payload.clear();
    // The rebuilt payload holds at most the old bytes and the new markers: one allocation at
    // most, also for the trailing bytes appended last.
    const auto newMarkers = static_cast<std::uint32_t>(minefieldTable.size());  // 32267 at most
    chunk.payload.reserve(old.size() + markerSize * newMarkers);

    const std::int32_t storedCount = chunk.count;
    const std::uint32_t wholeMarkers = old.size() / markerSize;
    const std::uint32_t examined =
        storedCount <= 0 ? 0 : std::min<std::uint32_t>(storedCount, wholeMarkers);
    chunk.count = 0;
    for (std::uint32_t i = 0; i < examined; ++i) {
        if (old.readU16(markerSize * i + markerTagOffset) != ownMarkerTag) {
            chunk.payload.append(old.data() + markerSize * i, markerSize);
            ++chunk.count;
        }
    }
    print("\t" + std::to_string(chunk.count) + " markers carried over from previous turn\n");

    appendMinefieldMarkers(chunk);
    const std::uint32_t trailingStart = markerSize * examined;
    chunk.payload.append(old.data() + trailingStart, old.size() - trailingStart);
}
