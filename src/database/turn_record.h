// Turn records and their tagged chunks, as they stand in the turn database.
//
// A turn record is a fixed 108-byte header and the chunks behind it. All integers are
// little-endian; records follow one another, and chunks follow one another, with nothing in
// between and no checksum.
//
//   Record
//   offset  size  field
//        0     4  record tag "TURN"
//        4     4  length L, signed: the chunk bytes behind the header, the sum over the
//                 chunks of 10 + size; counts neither these 8 bytes nor the header
//        8   108  TurnHeader; bytes 2 to 19 of it (record offsets 10 to 27) are the Timestamp
//      116     L  the chunks, back to back
//
//   Chunk
//   offset  size  field
//        0     4  tag, compared byte for byte ("MARK" is the marker chunk)
//        4     4  size, signed: payload length in bytes
//        8     2  count, signed: number of items in the payload, as the chunk's owner counts
//       10  size  payload
//
// Only the time stamp and the chunk tags mean anything here: every other header byte, and
// every chunk whatever its tag, comes back out exactly as it went in, so a record read and
// written back unchanged is identical byte for byte. The count is carried, never checked.
//
// A record that does not add up ends the run with "invalid file format": a chunk longer than
// what is left of L, a negative chunk size, or a file that ends inside the header, a chunk
// header or a payload. No payload is reserved beyond the bytes the file still holds.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/timestamp.h"
#include "database/byte_buffer.h"
#include "files/input_stream.h"
#include "files/output_stream.h"

using ChunkTag = std::array<std::uint8_t, 4>;

constexpr ChunkTag recordTag = {'T', 'U', 'R', 'N'};
constexpr std::size_t recordPrefixSize = 8;  // the record tag and L
constexpr std::size_t turnHeaderSize = 108;
constexpr std::size_t timestampOffsetInHeader = 2;
constexpr std::size_t chunkHeaderSize = 10;  // tag, size and count
using TurnHeader = std::array<std::uint8_t, turnHeaderSize>;

struct Chunk {
    explicit Chunk(const ChunkTag& chunkTag) : tag(chunkTag) {}

    ChunkTag tag;
    std::int32_t size = 0;  // as last read or written; refreshed by writeTurnRecord
    std::int16_t count = 0;
    ByteBuffer payload;
};

struct TurnRecord {
    TurnHeader header{};
    std::vector<Chunk> chunks;
};

Timestamp timestampOf(const TurnRecord& record);

// Reads the record that begins at the stream's position and prints its "\tTurn " line. None
// when no record begins there (fewer than 8 bytes left, or a tag other than "TURN").
std::optional<TurnRecord> readTurnRecord(InputStream& in);

// Writes the record, refreshing every Chunk::size from its payload, then checks the stream
// once: a recorded failure ends the run with "write error". The payloads are handed over in
// place (OutputStream::writeKept), so the record's chunks must stay as they are until the
// stream is finished; the prefix and the headers are copied.
void writeTurnRecord(TurnRecord& record, OutputStream& out);

// The first chunk of the record with this tag, or nullptr.
Chunk* findChunk(TurnRecord& record, const ChunkTag& tag);
