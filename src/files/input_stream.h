// Raw byte input with the failure rule of the file readers.
//
// A read asks for a number of bytes. When fewer are left, it delivers the bytes there are and
// records a failure; a stream that has recorded a failure reads nothing more until the failure
// is cleared. `position` counts the bytes consumed from the start; `remaining` is how many the
// source still holds, so a reader can refuse a length that the source cannot back before it
// reserves memory for it. A seek may go behind the end; the next read then fails.
//
// A file stream reads only a regular file (see platform/input_files.h), small reads through a
// buffer of its own and large ones straight into their destination (see FileInputStream). A
// read error of the file is not its end: it ends the run through `fail` with the message the
// stream was given, so that no reader takes it for a short file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/readable_file.h"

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

// A file on disk, opened as raw bytes without line-end translation.
class FileInputStream final : public InputStream {
  public:
    // Small reads are served from a buffer filled in blocks of `blockSize` bytes; a read of at
    // least `straightReadSize` bytes that the buffer does not hold goes straight into its
    // destination, so that its bytes are copied only once.
    static constexpr std::size_t blockSize = 256 * 1024;
    static constexpr std::size_t straightReadSize = 16 * 1024;

    // Never creates the file; `isOpen` tells whether it opened as a regular file. A read error
    // calls `fail` with `readErrorMessage`.
    FileInputStream(InputFiles& files, const std::string& name, std::string readErrorMessage);
    // Reads a file that is open already, which must outlive the stream.
    FileInputStream(ReadableFile& openFile, std::string readErrorMessage);
    bool isOpen() const { return file.outcome() == OpeningOutcome::opened; }

  private:
    FileInputStream(std::unique_ptr<ReadableFile> openedFile, std::string readErrorMessage);
    std::size_t readSome(void* destination, std::size_t count) override;
    void moveTo(std::uint64_t newPosition) override { next = newPosition; }
    // Reads from the file at `at` in one call; 0 at its end.
    std::size_t readFile(std::uint64_t at, std::uint8_t* destination, std::size_t count);

    std::unique_ptr<ReadableFile> ownFile;  // the file, when the stream opened it
    ReadableFile& file;
    std::string errorMessage;
    std::vector<std::uint8_t> buffer;
    std::uint64_t bufferStart = 0;  // the file position of buffer[0]
    std::size_t buffered = 0;       // the bytes of the buffer that hold file content
    std::uint64_t next = 0;         // the file position of the next byte to deliver
};
