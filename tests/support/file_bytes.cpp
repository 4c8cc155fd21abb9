/*
 * Builds the test files' bytes from small pieces that nest: payloads go into chunks or utility
 * records, chunks into a turn record, and records after the magic. ByteWriter appends to one
 * growing buffer and returns itself, so the order of the calls is the order of the bytes. Size
 * fields are taken from the payloads given, so inner pieces must be finished first.
 */
#include "support/file_bytes.h"

#include <algorithm>

ByteWriter& ByteWriter::u8(std::uint8_t value) {
    out.push_back(value);
    return *this;
}

ByteWriter& ByteWriter::u16(std::uint32_t value) {
    return u8(static_cast<std::uint8_t>(value)).u8(static_cast<std::uint8_t>(value >> 8));
}

// Low half first: 0x01020304 goes out as 04 03 and then 02 01.
ByteWriter& ByteWriter::u32(std::uint32_t value) {
    return u16(value & 0xFFFF).u16(value >> 16);
}

ByteWriter& ByteWriter::text(std::string_view characters) {
    out.insert(out.end(), characters.begin(), characters.end());
    return *this;
}

ByteWriter& ByteWriter::bytes(const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
    return *this;
}

ByteWriter& ByteWriter::fill(std::size_t count, std::uint8_t value) {
    out.insert(out.end(), count, value);
    return *this;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

Bytes databaseMagic() {
    return ByteWriter().text("ZEM Database").u8(0x0D).u8(0x0A).u8(0x06);
}

// Spaces go in first, so a short text leaves them behind it; a longer one is cut at the array's
// size.
Timestamp makeTimestamp(std::string_view text) {
    Timestamp timestamp;
    timestamp.fill(' ');
    std::copy_n(text.begin(), std::min(text.size(), timestamp.size()), timestamp.begin());
    return timestamp;
}

Bytes turnHeader(const Timestamp& timestamp) {
    ByteWriter header;
    header.u8(0xA0).u8(0xA1);
    header.bytes(Bytes(timestamp.begin(), timestamp.end()));
    // Each byte holds its own offset times 7, modulo 256: offset 20 gives 140 and offset 37 gives
    // 3. As 7 is odd, the 88 values all differ, so a byte read from a wrong offset shows.
    for (std::uint32_t i = 20; i < 108; ++i) {
        header.u8(static_cast<std::uint8_t>(i * 7));
    }
    return header;
}

// The size field leaves out the 10 bytes of tag, size and count. A tag shorter than four
// characters is not padded and would shift the fields after it.
Bytes chunkBytes(std::string_view tag, std::int16_t count, const Bytes& payload) {
    return ByteWriter()
        .text(tag.substr(0, 4))
        .u32(static_cast<std::uint32_t>(payload.size()))
        .u16(static_cast<std::uint16_t>(count))
        .bytes(payload);
}

// The length counts whole chunks with their own 10-byte heads, but not "TURN", the length field or
// the turn header. Chunks with payloads of 6 and 0 bytes give 16 + 10 = 26.
Bytes turnRecordBytes(const Timestamp& timestamp, const std::vector<Bytes>& chunks) {
    std::size_t length = 0;
    for (const Bytes& chunk : chunks) {
        length += chunk.size();
    }
    ByteWriter record;
    record.text("TURN").u32(static_cast<std::uint32_t>(length)).bytes(turnHeader(timestamp));
    for (const Bytes& chunk : chunks) {
        record.bytes(chunk);
    }
    return record;
}

Bytes databaseBytes(const std::vector<Bytes>& records) {
    ByteWriter database;
    database.bytes(databaseMagic());
    for (const Bytes& record : records) {
        database.bytes(record);
    }
    return database;
}

Bytes utilityRecord(std::uint16_t type, const Bytes& payload) {
    return ByteWriter().u16(type).u16(static_cast<std::uint32_t>(payload.size())).bytes(payload);
}

// Casting to unsigned keeps the two's complement bits, so an owner of -1 is written as FF FF.
Bytes minefieldPayload(std::int16_t id, std::int16_t x, std::int16_t y, std::int16_t owner,
                       std::int32_t units) {
    return ByteWriter()
        .u16(static_cast<std::uint16_t>(id))
        .u16(static_cast<std::uint16_t>(x))
        .u16(static_cast<std::uint16_t>(y))
        .u16(static_cast<std::uint16_t>(owner))
        .u32(static_cast<std::uint32_t>(units))
        .u8(0xE0)
        .u8(0xE1)
        .u8(0xE2)
        .u8(0xE3)
        .u8(0xE4)
        .u8(0xE5);
}

Bytes minefieldRecord(std::int16_t id, std::int16_t x, std::int16_t y, std::int16_t owner,
                      std::int32_t units) {
    return utilityRecord(0, minefieldPayload(id, x, y, owner, units));
}

Bytes timestampRecord(const Timestamp& timestamp) {
    return utilityRecord(13, Bytes(timestamp.begin(), timestamp.end()));
}

Bytes markerBytes(std::uint16_t w0, std::uint16_t w1, std::uint16_t w2, std::uint16_t w3,
                  std::uint16_t w4, std::uint16_t w5) {
    return ByteWriter().u16(w0).u16(w1).u16(w2).u16(w3).u16(w4).u16(w5);
}
