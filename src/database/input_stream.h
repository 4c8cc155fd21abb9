// Raw byte input with the failure rule of the file readers.
//
// A read asks for a number of bytes. When fewer are left, it delivers the bytes there are and
// records a failure; a stream that has recorded a failure reads nothing more until the failure
// is cleared. `position` counts the bytes consumed from the start; `remaining` is how many the
// source still holds, so a reader can refuse a length that the source cannot back before it
// reserves memory for it. A seek may go behind the end; the next read then fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

class InputStream {
  public:
    virtual ~InputStream() = default;

    // Returns the number of bytes read into `destination`; fewer than `count` records a failure.
    std::size_t read(void* destination, std::size_t count);
    void seek(std::uint64_t newPosition);
    bool failed() const { return failure; }
    void clearFailure() { failure = false; }
    std::uint64_t position() const { return offset; }
    std::uint64_t remaining() const { return offset < length ? length - offset : 0; }

  protected:
    explicit InputStream(std::uint64_t sourceLength) : length(sourceLength) {}
    void setLength(std::uint64_t sourceLength) { length = sourceLength; }

  private:
    // Reads up to `count` bytes at the current position; returns how many it read.
    virtual std::size_t readSome(void* destination, std::size_t count) = 0;
    virtual void moveTo(std::uint64_t newPosition) = 0;

    std::uint64_t length;
    std::uint64_t offset = 0;
    bool failure = false;
};

// Bytes in memory, for example a whole small file read at once.
class MemoryInputStream final : public InputStream {
  public:
    explicit MemoryInputStream(const std::vector<std::uint8_t>& bytes);
    MemoryInputStream(const std::uint8_t* bytes, std::size_t size);

  private:
    std::size_t readSome(void* destination, std::size_t count) override;
    void moveTo(std::uint64_t newPosition) override { next = newPosition; }

    const std::uint8_t* begin;
    std::size_t size;
    std::uint64_t next = 0;
};

// A file on disk, opened as raw bytes without line-end translation, read front to back.
class FileInputStream final : public InputStream {
  public:
    // Never creates the file; `isOpen` tells whether it could be opened.
    explicit FileInputStream(const std::string& name);
    bool isOpen() const { return file.is_open(); }

  private:
    std::size_t readSome(void* destination, std::size_t count) override;
    void moveTo(std::uint64_t newPosition) override;

    std::ifstream file;
};
