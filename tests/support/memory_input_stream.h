// An input stream over bytes in memory, with the failure rule of the file readers, so that a
// reader can be given a byte string without a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "files/input_stream.h"

class MemoryInputStream final : public InputStream {
  public:
    MemoryInputStream(const std::uint8_t* bytes, std::size_t byteCount)
        : InputStream(byteCount), begin(bytes), size(byteCount) {}

  private:
    std::size_t readSome(void* destination, std::size_t count) override {
        if (next >= size) {
            return 0;
        }
        const std::size_t available = size - static_cast<std::size_t>(next);
        const std::size_t got = count < available ? count : available;
        if (got > 0) {
            std::memcpy(destination, begin + next, got);
        }
        next += got;
        return got;
    }
    void moveTo(std::uint64_t newPosition) override { next = newPosition; }

    const std::uint8_t* begin;
    std::size_t size;
    std::uint64_t next = 0;
};
