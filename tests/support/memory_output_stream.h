// An output stream into memory, with a failure that a test can switch on.
#pragma once

#include <cstdint>

#include "files/output_stream.h"
#include "support/bytes.h"

class MemoryOutputStream final : public OutputStream {
  public:
    void write(const void* data, std::size_t size) override {
        if (failure) {
            return;
        }
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        written.insert(written.end(), bytes, bytes + size);
    }
    bool failed() const override { return failure; }
    void failFromNowOn() { failure = true; }
    const Bytes& bytes() const { return written; }

  private:
    Bytes written;
    bool failure = false;
};
