// Raw byte output with a recorded failure.
//
// A failed write is recorded, and a stream that has recorded a failure writes nothing more.
// Writers hand over a whole unit (one turn record) and then ask once whether it failed.
//
// Bytes are handed over in one of two ways. `write` takes bytes that may change or go away as
// soon as it returns, so a stream that holds them back copies them. `writeKept` takes bytes
// that stay valid and unchanged until the stream is finished (for AtomicFile: until `finish`,
// `commit` or `discard`, or its destruction), so a stream may keep a reference to them and
// write them from where they lie; the caller must keep that promise. By default a stream
// treats them as any write and copies them. Both ways keep the order: the file holds every
// byte in the order in which it was handed over.
#pragma once

#include <cstddef>

class OutputStream {
  public:
    virtual ~OutputStream() = default;
    virtual void write(const void* data, std::size_t size) = 0;
    // Bytes that stay valid and unchanged until the stream is finished (see above).
    virtual void writeKept(const void* data, std::size_t size) { write(data, size); }
    virtual bool failed() const = 0;
};
