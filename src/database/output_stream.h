// Raw byte output with a recorded failure.
//
// A failed write is recorded, and a stream that has recorded a failure writes nothing more.
// Writers hand over a whole unit (one turn record) and then ask once whether it failed.
#pragma once

#include <cstddef>

class OutputStream {
  public:
    virtual ~OutputStream() = default;
    virtual void write(const void* data, std::size_t size) = 0;
    virtual bool failed() const = 0;
};
