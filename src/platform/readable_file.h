// ReadableFile: an input file opened through InputFiles (platform/input_files.h), closed with
// the object; what every reader of the database, the utility file and the colour files shares.
//
// It holds a handle only when the file opened as a regular file; every other opening reads
// nothing. Reads are done in large blocks by the callers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/held_directory.h"
#include "platform/input_files.h"

class ReadableFile {
  public:
    // A file that did not open (its place could not be found).
    explicit ReadableFile(InputFiles& files) : reading(files) {}
    ReadableFile(InputFiles& files, const std::string& name);
    // Opens the file found in a held directory by its name there.
    ReadableFile(InputFiles& files, const FoundFile& found);
    ~ReadableFile();
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;

    // How its opening ended (InputFiles::Opening).
    OpeningOutcome outcome() const { return opened.outcome; }
    // The size the file had when it was opened; 0 unless it opened as a regular file.
    std::uint64_t size() const { return opened.size; }
    // Reads up to `count` bytes from `offset` on in one call and returns how many it read, 0 at
    // the end of the file. None when the system reports a read error, or when the file did not
    // open as a regular file.
    std::optional<std::size_t> readAt(std::uint64_t offset, void* destination, std::size_t count);
    // The handle of the open file, for a call on the file itself (a lock, its identity);
    // InputFiles::noFile unless it opened as a regular file.
    InputFiles::Handle handle() const { return opened.handle; }
    // For a found file that opened as a regular file: whether its entry still is the open file,
    // and where later steps name it (InputFiles::EntryOpening).
    bool entryIsFile() const { return opened.entryIsFile; }
    const std::optional<FoundFile>& location() const { return opened.location; }

  private:
    InputFiles& reading;
    InputFiles::EntryOpening opened;
};
