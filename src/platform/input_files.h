// Reading the files that the program takes in, as the rest of the program sees the system:
// finding a file once in a directory that stays held (held_directory.h), opening it, telling
// what kind of file it is, and reading it.
//
// Opening never waits: a file is opened without blocking (a FIFO with no writer, a device that
// would wait for a carrier), and only a regular file is then read at all. A FIFO, a directory, a
// device or any other kind of file opens as `notRegularFile`, is closed at once and yields no
// byte. A read that the system reports as failed is told apart from the end of the file, so that
// a caller never takes an I/O error for a short file; a read that a signal interrupts is
// repeated. `systemInputFiles` is the system's own; tests hand the rooms an in-memory one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_handles.h"
#include "platform/file_identity.h"
#include "platform/held_directory.h"

// How an opening ended: a regular file opened, nothing opened, or another kind of file, which
// was closed at once.
enum class OpeningOutcome { opened, cannotOpen, notRegularFile };

class InputFiles : public FileHandles {
  public:
    // What an opening gives: how it ended, and a handle only for a regular file, with the size
    // it had then.
    struct Opening {
        Handle handle = noFile;
        OpeningOutcome outcome = OpeningOutcome::cannotOpen;
        std::uint64_t size = 0;
    };

    virtual ~InputFiles() = default;

    // Follows `name` to the file that it stands for, once (held_directory.h). None when a
    // directory on the way cannot be opened, a link cannot be read, the chain has more than
    // 40 links, or the system's protection forbids following a link (link_protection.h).
    virtual std::optional<FoundFile> findFile(const std::string& name) = 0;
    // What opening a found file gives besides, for a regular file: whether the directory's
    // entry still is the open file (device and file number), so that the name did not change
    // between finding and opening; and where every later step names the file: `found` as it is,
    // or on Windows, where the system cannot hold a directory, the directory of the open file's
    // own full path as the system gives it (the entry is then the open file by its nature).
    struct EntryOpening : Opening {
        bool entryIsFile = false;
        std::optional<FoundFile> location;
    };

    // Opens a file by its name, or one that was found, for reading.
    virtual Opening open(const std::string& name) = 0;
    virtual EntryOpening open(const FoundFile& found) = 0;
    // The identity of the file that opening `name` by its name opens (its links followed as that
    // opening follows them), read without opening it for reading, so also of a file that may be
    // written but not read; none when it cannot be looked up.
    virtual std::optional<FileIdentity> identityWithoutReading(const std::string& name) = 0;
    // The identity of an open file; none when its attributes cannot be read.
    virtual std::optional<FileIdentity> identityOfOpenFile(Handle file) = 0;
    // The identity of a found file's entry itself, not that of a file it links to; none when
    // the entry cannot be looked up.
    virtual std::optional<FileIdentity> identityOfEntry(const FoundFile& found) = 0;
    // Reads up to `count` bytes from `offset` on in one call and returns how many it read, 0 at
    // the end of the file; none when the system reports a read error.
    virtual std::optional<std::size_t> readAt(Handle file, std::uint64_t offset, void* destination,
                                              std::size_t count) = 0;
    virtual void close(Handle file) = 0;
};

InputFiles& systemInputFiles();
