/*
 * Appends make room first, write behind the bytes in use and only then advance the count, so an
 * allocation that throws leaves the content as it was. The integer appends encode into a local
 * array and take the same path.
 */
#include "database/byte_buffer.h"

#include <cstring>
#include <new>

#include "base/little_endian.h"
#include "files/input_stream.h"

ByteBuffer::ByteBuffer() : storage(new std::uint8_t[initialCapacity]), allocated(initialCapacity) {}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : storage(std::move(other.storage)), used(other.used), allocated(other.allocated) {
    // With both counts zero, a later append to the emptied buffer allocates afresh instead of
    // writing through a null pointer.
    other.used = 0;
    other.allocated = 0;
}

void ByteBuffer::reserve(std::uint32_t wanted) {
    if (allocated >= wanted) {
        return;
    }
    // Computed in 64 bits, since doubling 2 GiB or more would wrap. With 100 bytes in use and 160
    // wanted, the capacity becomes 200; with 300 wanted, 300.
    const std::uint64_t doubled = 2 * static_cast<std::uint64_t>(used);
    const std::uint64_t grown = wanted < doubled ? doubled : wanted;
    const auto newCapacity = static_cast<std::uint32_t>(grown > UINT32_MAX ? UINT32_MAX : grown);
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[newCapacity]);
    if (used > 0) {
        std::memcpy(block.get(), storage.get(), used);
    }
    storage = std::move(block);
    allocated = newCapacity;
}

void ByteBuffer::growFor(std::uint32_t count) {
    // Subtracting keeps the test itself from overflowing, as `used + count` could.
    if (count > UINT32_MAX - used) {
        throw std::bad_alloc();  // a buffer cannot hold 4 GiB or more
    }
    reserve(used + count);
}

void ByteBuffer::append(const std::uint8_t* source, std::uint32_t count) {
    if (count == 0) {
        return;
    }
    growFor(count);
    std::memcpy(storage.get() + used, source, count);
    used += count;
}

std::uint32_t ByteBuffer::appendFrom(InputStream& in, std::uint32_t count) {
    if (count == 0) {
        return 0;
    }
    growFor(count);
    const auto got = static_cast<std::uint32_t>(in.read(storage.get() + used, count));
    // Only delivered bytes count; the room grown for the rest stays as spare capacity.
    used += got;
    return got;
}

void ByteBuffer::appendU16(std::uint32_t value) {
    std::uint8_t bytes[2];
    storeU16(bytes, value);
    append(bytes, sizeof bytes);
}

void ByteBuffer::appendU32(std::uint32_t value) {
    std::uint8_t bytes[4];
    storeU32(bytes, value);
    append(bytes, sizeof bytes);
}

std::uint16_t ByteBuffer::readU16(std::uint32_t offset) const {
    return loadU16(storage.get() + offset);
}

std::uint32_t ByteBuffer::readU32(std::uint32_t offset) const {
    return loadU32(storage.get() + offset);
}

// The sum wraps modulo 2^32; an empty buffer gives 0.
std::uint32_t ByteBuffer::byteSum() const {
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < used; ++i) {
        sum += storage[i];
    }
    return sum;
}
