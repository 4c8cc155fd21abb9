// ByteBuffer: a growable array of bytes that owns its storage; the payload of every chunk.
//
// A new buffer has room for 128 bytes. When an append needs more, the new capacity is the
// requested one, or twice the bytes in use if that is more, so a long run of small appends
// allocates only a logarithmic number of times. `size` never exceeds `capacity`, `capacity`
// never decreases, and bytes beyond `size` have no defined content. 16- and 32-bit values are
// appended and read little-endian. Reads do not check their offset: callers keep offset + 2
// (or + 4) within `size`.
//
// `appendFrom` reads the bytes to append from a stream straight into the storage, so that a
// payload read from a file is copied once. It grows the buffer by the same rule as `append` and
// reports nothing of its own: when the stream delivers fewer bytes than asked, the buffer holds
// those it did deliver, and the shortfall is the stream's recorded failure.
//
// A buffer has exactly one holder and is never copied or assigned; it can only be handed on
// whole (moved), which leaves the old holder with no storage.
#pragma once

#include <cstdint>
#include <memory>

class InputStream;

class ByteBuffer {
  public:
    static constexpr std::uint32_t initialCapacity = 128;

    ByteBuffer();
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ByteBuffer& operator=(ByteBuffer&&) = delete;
    ~ByteBuffer() = default;

    void reserve(std::uint32_t wanted);
    // The source must lie outside this buffer's own storage.
    void append(const std::uint8_t* source, std::uint32_t count);
    // Appends up to `count` bytes read from `in`; returns how many it read.
    std::uint32_t appendFrom(InputStream& in, std::uint32_t count);
    void appendU16(std::uint32_t value);
    void appendU32(std::uint32_t value);
    std::uint16_t readU16(std::uint32_t offset) const;
    std::uint32_t readU32(std::uint32_t offset) const;
    std::uint32_t byteSum() const;
    void clear() { used = 0; }

    const std::uint8_t* data() const { return storage.get(); }
    std::uint32_t size() const { return used; }
    std::uint32_t capacity() const { return allocated; }

  private:
    // Makes room for `count` more bytes by the growth rule; bad_alloc beyond 4 GiB.
    void growFor(std::uint32_t count);

    std::unique_ptr<std::uint8_t[]> storage;
    std::uint32_t used = 0;
    std::uint32_t allocated = 0;
};
