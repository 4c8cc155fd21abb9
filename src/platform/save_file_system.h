// The file system as the save sees it: the system's own calls that write a new database,
// put it on disk and rename it over the old one, behind a small interface that AtomicFile is
// given.
//
// A C++ file stream cannot be synced to disk, so the save writes through these calls (POSIX
// openat/writev/fsync/renameat, or their Windows counterparts). Every call reports failure by its
// result, an opening or a write call with the reasons that the save tells apart; what a failure
// means is for AtomicFile to decide.
// A gathered write takes several pieces of memory at once and writes them one after the
// other, as one write of their bytes joined would; on Windows, which has no such call for a
// plain file, it writes them piece by piece.
// `systemSaveFileSystem` is the real one, which the run uses; tests hand AtomicFile one that fails
// where they choose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_handles.h"
#include "platform/held_directory.h"

class SaveFileSystem : public FileHandles {
  public:
    // Why a call failed, as far as the save tells reasons apart.
    enum class Failure { none, noSuchFile, nameTaken, interrupted, other };
    // What an opening gives: a handle, or why there is none.
    struct Opening {
        Handle handle = noFile;
        Failure failure = Failure::other;

        bool opened() const { return handle != noFile; }
    };
    // What one write call did: the bytes it wrote, or why it failed (`interrupted`: a signal
    // came before it wrote anything, and it may be made again).
    struct Written {
        std::size_t bytes = 0;
        Failure failure = Failure::none;
    };
    // A piece of memory that a gathered write takes: `size` bytes at `data`.
    struct Piece {
        const void* data;
        std::size_t size;
    };

    virtual ~SaveFileSystem() = default;

    // Every file is named by its entry in a held directory (platform/held_directory.h), never
    // by a path that the system would look up afresh.

    // Opens an existing file to read its attributes: read-only, without blocking (a FIFO
    // opens at once) and not inherited by programs started later; `noSuchFile` when there is
    // none of that name in the directory (a directory that can no longer be reached, as a folder
    // moved away from the path that Windows holds, is another failure).
    virtual Opening openExisting(const HeldDirectory& directory, const std::string& entry) = 0;
    // Closes a file opened by openExisting.
    virtual void closeExisting(Handle file) = 0;
    // Whether this process may write the existing file, as opening it for writing asks.
    virtual bool mayWrite(const HeldDirectory& directory, const std::string& entry) = 0;
    // Whether the system keeps the directory append-only, so that a file created in it could
    // be neither renamed nor removed; false where the system does not tell. Also for a
    // directory held as a place alone (Linux's O_PATH), which cannot be asked for its flags.
    virtual bool appendOnly(const HeldDirectory& directory) = 0;
    // False when the system is certain to refuse renaming a new file over the existing entry:
    // in a sticky directory where this process owns neither the entry nor the directory and
    // may not override that (Linux's CAP_FOWNER), or over an entry that is a mount point or
    // append-only (where the system tells). True where it cannot tell; the rename then decides.
    virtual bool mayReplace(const HeldDirectory& directory, const std::string& entry) = 0;
    // Creates a new file for writing with the given permission bits (the umask applies);
    // `nameTaken` if a file of that name exists already.
    virtual Opening createExclusive(const HeldDirectory& directory, const std::string& entry,
                                    unsigned permissions) = 0;
    // Gives the new file `to` what the old file `from` carries beside its content: the owner
    // and group where the system allows it (both, or else the group alone, or else neither),
    // the permission bits, and the extended attributes, which hold an access list. An
    // attribute that may not be copied (security.* or trusted.* refused as not permitted), or
    // a file system that has none, is passed over. False when the old file's attributes
    // cannot be read or any other step fails.
    virtual bool copyAttributes(Handle from, Handle to) = 0;
    // One gathered write call (POSIX writev): writes the `count` pieces, at most pieceLimit(),
    // one after the other. The bytes written may be fewer than the pieces hold and may end
    // inside a piece.
    virtual Written writeSomeGathered(Handle file, const Piece* pieces, std::size_t count) = 0;
    // The most pieces that one writeSomeGathered call takes (POSIX IOV_MAX); at least 1.
    virtual std::size_t pieceLimit() = 0;
    // Whether one gathered write call writes the pieces from where they lie (POSIX writev), so
    // that bytes which stay unchanged need not be copied first; false where the pieces are
    // written one by one anyway (Windows).
    virtual bool gathersInPlace() = 0;
    // Asks the system to start writing the given byte range of the file to disk now, without
    // waiting for it, so that a later syncFile has less left to do. A hint: it does nothing
    // where the system has no such call, and its failure is not reported.
    virtual void startWriteback(Handle file, std::uint64_t offset, std::uint64_t length) = 0;
    virtual bool syncFile(Handle file) = 0;
    // Closes a file made by createExclusive; false when the last of its content could not be
    // written.
    virtual bool closeFile(Handle file) = 0;
    // Renames the entry `from` over the entry `to` of the same directory, replacing it in one
    // step. On Windows (MoveFileEx) the file keeps what it was created with: the permissions
    // that its directory gives a new file and the plain attributes, not the replaced file's
    // own access list or attributes.
    virtual bool replaceFile(const HeldDirectory& directory, const std::string& from,
                             const std::string& to) = 0;
    // Removes a file; never a directory.
    virtual bool removeFile(const HeldDirectory& directory, const std::string& entry) = 0;
    // The names of the directory's entries; empty when it cannot be read.
    virtual std::vector<std::string> entryNames(const HeldDirectory& directory) = 0;
    // Makes a rename inside the directory durable where the system allows it; best effort.
    virtual void syncDirectory(const HeldDirectory& directory) = 0;
    // The longest file name (without directory) that the directory takes.
    virtual std::size_t nameLimit(const HeldDirectory& directory) = 0;

    // The end of the save as the process sees it (platform/pending_file.h). From
    // setPendingFile on, until clearPendingFile, whatever ends the process removes that entry
    // of the directory; the name is set before the file is created and cleared after it is
    // gone or renamed. Where an open file cannot be removed (Windows), the clean-up first closes
    // the file that createExclusive made, until closeFile has closed it.
    virtual void setPendingFile(const HeldDirectory& directory, const std::string& entry) = 0;
    virtual void clearPendingFile() = 0;
    // Holds back, until the process ends, the signals that merely end it: from just before the
    // rename, a run either puts the new file in place or leaves the old one.
    virtual void holdEndingSignals() = 0;

  protected:
    // For the system's own: the opening that a system call gave, a descriptor or -1 and the
    // reason in `error` (an errno); the write that one gave, a count of bytes or -1 and the
    // reason. The reasons are the system's alone and stay behind this interface.
    static Opening openingOf(int descriptor, int error);
    static Written writtenOf(long long result, int error);
};

// A file that createExclusive made, owned: closed through its file system when the object goes,
// unless `close` closed it before.
class OwnedFile {
  public:
    OwnedFile(SaveFileSystem& fileSystem, SaveFileSystem::Handle file)
        : saving(fileSystem), file(file) {}
    ~OwnedFile() { close(); }
    OwnedFile(const OwnedFile&) = delete;
    OwnedFile& operator=(const OwnedFile&) = delete;

    SaveFileSystem::Handle handle() const { return file; }
    // False when the last of the content could not be written, or the file was closed before.
    bool close() {
        const SaveFileSystem::Handle closing = file;
        file = SaveFileSystem::noFile;
        return closing != SaveFileSystem::noFile && saving.closeFile(closing);
    }

  private:
    SaveFileSystem& saving;
    SaveFileSystem::Handle file;
};

SaveFileSystem& systemSaveFileSystem();
