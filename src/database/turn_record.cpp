/*
 * Converts turn records between their stored bytes and TurnRecord, one record per call. Reading
 * takes a prefix with tag and length, then the record header, then chunks until the length is used
 * up; writing produces the same order. The length covers chunk headers and payloads only, in both
 * directions. A prefix that does not match ends reading quietly, while damage found after it ends
 * the run.
 */
#include "database/turn_record.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

#include "base/console.h"
#include "base/little_endian.h"

namespace {

[[noreturn]] void failInvalidFormat() {
    fail("invalid file format");
}

void readExactly(InputStream& in, std::uint8_t* destination, std::size_t count) {
    if (in.read(destination, count) < count) {
        failInvalidFormat();
    }
}

// Reads `size` payload bytes from the stream straight into the chunk, after making sure the
// stream holds them, so that a crafted size never reserves memory the file cannot back.
void readPayload(InputStream& in, Chunk& chunk) {
    // The caller has already refused negative sizes, so this cast keeps the value.
    const auto size = static_cast<std::uint32_t>(chunk.size);
    if (size > in.remaining() || chunk.payload.appendFrom(in, size) < size) {
        failInvalidFormat();
    }
}

}  // namespace

Timestamp timestampOf(const TurnRecord& record) {
    Timestamp timestamp;
    std::copy_n(record.header.begin() + timestampOffsetInHeader, timestampSize, timestamp.begin());
    return timestamp;
}

std::optional<TurnRecord> readTurnRecord(InputStream& in) {
    std::uint8_t prefix[recordPrefixSize];
    // A short read leaves the stream's failure set and a wrong tag does not, so a caller can tell
    // the two apart.
    if (in.read(prefix, sizeof prefix) < sizeof prefix ||
        !std::equal(recordTag.begin(), recordTag.end(), prefix)) {
        return std::nullopt;
    }
    const std::int32_t length = loadS32(prefix + 4);

    TurnRecord record;
    readExactly(in, record.header.data(), record.header.size());
    const Timestamp timestamp = timestampOf(record);
    print("\tTurn ");
    print(std::string_view(reinterpret_cast<const char*>(timestamp.data()), timestamp.size()));
    print("\n");

    // Wider than the record length, so that a huge chunk size cannot wrap the sum around.
    std::int64_t remaining = length;
    while (remaining > 0) {
        std::uint8_t header[chunkHeaderSize];
        readExactly(in, header, sizeof header);
        Chunk chunk({header[0], header[1], header[2], header[3]});
        chunk.size = loadS32(header + 4);
        chunk.count = loadS16(header + 8);
        remaining -= static_cast<std::int64_t>(chunkHeaderSize) + chunk.size;
        // With 30 bytes left, a chunk size of 40 takes remaining below zero and stops here before
        // its payload is read; a negative size could instead raise remaining, so it is tested on
        // its own.
        if (chunk.size < 0 || remaining < 0) {
            failInvalidFormat();
        }
        readPayload(in, chunk);
        record.chunks.push_back(std::move(chunk));
    }
    return record;
}

void writeTurnRecord(TurnRecord& record, OutputStream& out) {
    std::int64_t length = 0;
    for (Chunk& chunk : record.chunks) {
        length += static_cast<std::int64_t>(chunkHeaderSize) + chunk.payload.size();
        // Checked before the casts to 32 bits, so neither a chunk's size nor the total is cut
        // short.
        if (length > std::numeric_limits<std::int32_t>::max()) {
            fail("turn record too large to write");
        }
        // Taken from the payload, so code that changed a payload need not have updated size.
        chunk.size = static_cast<std::int32_t>(chunk.payload.size());
    }

    std::uint8_t prefix[recordPrefixSize];
    std::copy(recordTag.begin(), recordTag.end(), prefix);
    storeU32(prefix + 4, static_cast<std::uint32_t>(length));
    out.write(prefix, sizeof prefix);
    out.write(record.header.data(), record.header.size());

    for (const Chunk& chunk : record.chunks) {
        std::uint8_t header[chunkHeaderSize];
        std::copy(chunk.tag.begin(), chunk.tag.end(), header);
        storeU32(header + 4, static_cast<std::uint32_t>(chunk.size));
        storeU16(header + 8, static_cast<std::uint16_t>(chunk.count));
        out.write(header, sizeof header);
        out.writeKept(chunk.payload.data(), chunk.payload.size());
    }
    if (out.failed()) {
        fail("write error");
    }
}

// Gives the first match when a tag occurs twice; adding chunks to the record can invalidate the
// pointer.
Chunk* findChunk(TurnRecord& record, const ChunkTag& tag) {
    for (Chunk& chunk : record.chunks) {
        if (chunk.tag == tag) {
            return &chunk;
        }
    }
    return nullptr;
}
