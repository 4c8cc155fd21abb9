// Opening and reading the files the program takes in, through the system's own calls: what
// every reader of the database, the utility file and the colour files shares.
//
// Opening never waits: the file is opened without blocking (a FIFO with no writer, a device
// that would wait for a carrier), and only a regular file is then read at all. A FIFO, a
// directory, a device or any other kind of file opens as `notRegularFile` and yields no byte.
// A read that the system reports as failed is told apart from the end of the file, so that a
// caller never takes an I/O error for a short file. Reads are retried when a signal interrupts
// them and are done in large blocks by the callers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "driver/held_directory.h"

enum class FileOpening { opened, cannotOpen, notRegularFile };

// A file opened for reading as raw bytes, closed with the object.
class ReadableFile {
  public:
    // A file that did not open (its place could not be found).
    ReadableFile() = default;
    explicit ReadableFile(const std::string& name);
    // Opens the file found in a held directory by its name there.
    explicit ReadableFile(const FoundFile& found);
    ~ReadableFile();
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;

    FileOpening opening() const { return state; }
    // The size the file had when it was opened; 0 unless it opened as a regular file.
    std::uint64_t size() const { return length; }
    // Reads up to `count` bytes from `offset` on in one call to the system and returns how
    // many it read, 0 at the end of the file. None when the system reports a read error, or
    // when the file did not open as a regular file.
    std::optional<std::size_t> readAt(std::uint64_t offset, void* destination, std::size_t count);
    // The system's descriptor of the open file, for a call on the file itself (a lock, its
    // identity); -1 unless it opened as a regular file.
    int descriptor() const { return handle; }

  private:
    // Keeps the opened file only when it is a regular file.
    void settle();

    int handle = -1;
    FileOpening state = FileOpening::cannotOpen;
    std::uint64_t length = 0;
};
