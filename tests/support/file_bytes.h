// Hand-built bytes of the program's files, field by field, for tests.
//
// Every builder writes little-endian, exactly as the file layouts in the source describe, so a
// test can spell out a file one commented field at a time, or build a whole valid file
// quickly.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/timestamp.h"
#include "support/bytes.h"

class ByteWriter {
  public:
    ByteWriter& u8(std::uint8_t value);
    ByteWriter& u16(std::uint32_t value);
    ByteWriter& u32(std::uint32_t value);
    ByteWriter& text(std::string_view characters);
    ByteWriter& bytes(const Bytes& more);
    ByteWriter& fill(std::size_t count, std::uint8_t value);
    const Bytes& result() const { return out; }
    operator const Bytes&() const { return out; }

  private:
    Bytes out;
};

Bytes concat(std::initializer_list<Bytes> parts);

// "ZEM Database\r\n" and 0x06.
Bytes databaseMagic();

// An 18-byte time stamp from text, cut or padded with spaces.
Timestamp makeTimestamp(std::string_view text);

// A 108-byte turn header with the time stamp at bytes 2 to 19 and a recognisable pattern in
// every other byte.
Bytes turnHeader(const Timestamp& timestamp);

// One chunk: tag, size (the payload's length), count, payload.
Bytes chunkBytes(std::string_view tag, std::int16_t count, const Bytes& payload);

// One turn record whose length field is the sum of its chunks' bytes.
Bytes turnRecordBytes(const Timestamp& timestamp, const std::vector<Bytes>& chunks);

// The magic, then the records.
Bytes databaseBytes(const std::vector<Bytes>& records);

// One utility record: type, payload size (the payload's length), payload.
Bytes utilityRecord(std::uint16_t type, const Bytes& payload);

// The 18 bytes of a minefield record; the 6 uninterpreted bytes are 0xE0 to 0xE5.
Bytes minefieldPayload(std::int16_t id, std::int16_t x, std::int16_t y, std::int16_t owner,
                       std::int32_t units);

// A utility record of type 0 holding one minefield.
Bytes minefieldRecord(std::int16_t id, std::int16_t x, std::int16_t y, std::int16_t owner,
                      std::int32_t units);

// A utility record of type 13 holding a time stamp.
Bytes timestampRecord(const Timestamp& timestamp);

// A 12-byte marker of six 16-bit words.
Bytes markerBytes(std::uint16_t w0, std::uint16_t w1, std::uint16_t w2, std::uint16_t w3,
                  std::uint16_t w4, std::uint16_t w5);
