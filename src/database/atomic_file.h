// AtomicFile: replaces a file as a whole, or leaves it as it was.
//
// The file is named by where it was found (driver/held_directory.h): its entry in a held
// directory, in which every step below takes place, so that the file replaced is the file that
// was found, never another that a switched link or directory points to, and a link is never
// replaced itself. A directory that the system keeps append-only is refused before anything is
// created in it.
//
// The new content goes to a temporary file beside the file it replaces, created exclusively
// under a name unique to this process, so that two writers never write into one file. The
// name is the old file's name followed by ".<process id>-<n>.tmp" while that fits the
// directory's limit on name length, and "zem10k-<16 hex digits>.<process id>-<n>.tmp" when it
// does not, the digits standing for the old file's name (nameHash). The temporary file
// gets what the old file carries beside its content: its owner and group where the system
// allows, its permission bits and its extended attributes (SaveFileSystem::copyAttributes); a
// new file gets 0664 less the umask. If the old file's attributes cannot be read, or it may not be
// written by this process, `create` fails, as opening it for writing would.
//
// `finish` flushes the content, syncs it to disk and closes the file; `commit` then renames it
// over the old one, which stays intact until that rename, and syncs the held directory. While
// the content is written, each further 8 MiB is sent on to the disk where the system allows it,
// so that the sync waits only for the rest.
//
// Until the commit, the temporary file is removed whatever ends the run: a failed write or
// commit, the destructor, the process exit through `fail`, or any signal whose default action
// ends the process but SIGKILL (a signal that the program was started with ignored stays
// ignored); after a fault signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS)
// the process then ends as it would have. Only a killed process can leave it behind;
// `removeLeftovers` removes such files of earlier runs. `holdSignals` holds the signals that
// merely end the process back from then until the process ends, so that a run that goes on to
// the rename also ends normally. Where the temporary file can be neither renamed nor removed,
// `leftBehind` names it.
//
// The content is written in gathered write calls over a list of pieces in file order. Bytes
// given to `write`, and bytes given to `writeKept` below `inPlaceMinimum`, are copied into a
// staging buffer of `stagingSize` bytes, whose filled stretches become pieces; on POSIX systems
// larger kept bytes become pieces of their own, written from where they lie, which is why they
// must stay unchanged until `finish` (OutputStream::writeKept). On Windows kept bytes are copied
// like any others. The pending pieces are written when the staging buffer has no room for a
// write, when they reach the system's limit of pieces per call or `gatherLimit` bytes, and at
// `finish`; a write too large to be staged follows them at once, in calls of its own. A write call
// that writes fewer bytes than asked, which may stop inside a piece, is repeated with the rest; one
// that a signal interrupts is repeated; a list longer than the limit is written in several calls.
// After the first failed call nothing more is written, and `finish` reports the failure.
//
// Every file operation goes through the SaveFileSystem that the AtomicFile is given, the
// system's own by default.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/output_stream.h"
#include "database/save_file_system.h"
#include "driver/held_directory.h"

class AtomicFile final : public OutputStream {
  public:
    // The size of the staging buffer.
    static constexpr std::size_t stagingSize = 256 * 1024;
    // Kept bytes of at least this many are written from where they lie (POSIX systems).
    static constexpr std::size_t inPlaceMinimum = 4 * 1024;
    // The pending bytes at which they are written.
    static constexpr std::size_t gatherLimit = 4 * 1024 * 1024;

    explicit AtomicFile(SaveFileSystem& fileSystem = systemFileSystem()) : system(fileSystem) {}
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile() override;

    // Creates the temporary file beside `target`; false when it cannot be created.
    bool create(const FoundFile& target);
    // The same for the file that the name `target` stands for (findFile).
    bool create(const std::string& target);
    // Copied or written at once; a failure is recorded and every later write does nothing.
    void write(const void* data, std::size_t size) override;
    // As write, but large pieces are referenced, not copied: they must stay valid and
    // unchanged until finish, commit or discard.
    void writeKept(const void* data, std::size_t size) override;
    bool failed() const override { return failure; }
    // Puts the whole content on disk and closes the file; false (and the temporary file gone)
    // on any failure.
    bool finish();
    // Finishes if that has not been done, then renames the temporary file over the target;
    // false (and the temporary file gone) on any failure.
    bool commit();
    // Removes the temporary file; the target stays as it was.
    void discard();
    // The temporary file's name, as messages give it, when it could not be removed; else "".
    const std::string& leftBehind() const { return leftBehindName; }

    // Holds back, until the process ends, the signals that otherwise remove the temporary
    // file and end the process.
    static void holdSignals();
    // Removes the temporary files that runs writing `target` left behind when they were
    // killed. Only while no other writer of `target` can be at work.
    static void removeLeftovers(const FoundFile& target,
                                SaveFileSystem& fileSystem = systemFileSystem());

  private:
    // Whether writes may go on; records a failure when there is no file to write.
    bool writable();
    // Makes the staged bytes that are not yet a piece the next piece.
    void closeSegment();
    // Writes the pending pieces and empties the list and the staging buffer.
    void flush();

    SaveFileSystem& system;
    FoundFile location;         // the file to replace
    std::string temporaryName;  // its entry in the held directory; "" when there is none
    std::string leftBehindName;
    SaveFileSystem::Handle handle = SaveFileSystem::noFile;
    std::vector<std::uint8_t> buffer;            // the staging buffer; never moves once made
    std::size_t buffered = 0;                    // bytes in the staging buffer
    std::size_t segmentStart = 0;                // where its bytes that are no piece yet begin
    std::vector<SaveFileSystem::Piece> pending;  // in file order, not yet written
    std::size_t pendingBytes = 0;                // what the pending pieces hold
    std::size_t piecesPerCall = 1;               // the system's limit
    std::uint64_t written = 0;                   // bytes handed to the file so far
    std::uint64_t writebackFrom = 0;             // where the bytes not yet sent to the disk begin
    bool failure = false;
    bool finished = false;
};
