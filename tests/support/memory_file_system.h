// A file system held in memory behind all three of the platform's interfaces (reading, saving
// and locking), which behaves as the system's own does; tests/platform holds the two to one
// table. The faults, the records of calls and a clock that need not wait are a wrapper's
// (faulty_platform.h), which goes over this or the system's own.
//
// Files are kept by name: the directory part, empty or ending in "/", followed by the entry;
// "." and ".." in a name are resolved as the system would. A directory exists when something was
// put in it. An entry is a regular file, a FIFO, a directory (the last two open as
// `notRegularFile`) or a symbolic link, whose target is resolved against the link's directory
// when it is followed: finding (but when it plays Windows), opening by a name and openExisting
// follow links, the rest of the calls take the entry itself. A hard link is a second name of one
// file. Each file has bytes, permission bits, a file number and times; a handle keeps the file it
// was opened on, so a file renamed over a name leaves the open handles on the old one. A call is
// refused where the system's is: below a file, with an entry longer than 255 bytes, for a missing
// entry or directory, over a name taken, a directory removed or renamed over by a file, a rename or
// removal in a directory made append-only, more pieces than one gathered write call takes. An
// opening and a write say why as the system's do (`noSuchFile` for a missing entry or
// directory, `nameTaken`, `other` for the rest); every other call says only that it failed.
//
// Settings stand for the system that the fake plays: whether gathered writes take the pieces
// from where they lie and how many pieces one call takes (Linux's by default), whether the
// lock goes by the file's name before it is opened (Windows) or on the open file (by default),
// and whether it plays Windows' way with links (playWindows).
// A lock is held until its object goes, also after the file it was taken on is closed; a second
// lock on the same file is busy meanwhile. Another run can hold the lock of a file, and another
// program change a file, when a test says.
//
// The process's side of the save is recorded, not done: the temporary file that the clean-up
// would remove, and whether the ending signals were held back. A new file gets its permission
// bits less a umask of 022; an existing file's attributes are its permission bits. The clock is
// the system's.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

class MemoryFileSystem final : public InputFiles, public SaveFileSystem, public FileLocking {
  public:
    using Bytes = std::vector<std::uint8_t>;

    enum class Kind { regular, fifo, directory, link };

    // What another program does to a file.
    enum class ChangeKind {
        rewritten,  // new content in the same file; its times move on
        touched,    // the same content; its times move on (as a change of its attributes)
        replaced,   // a new file of that content renamed over it: another file number
    };
    struct Change {
        ChangeKind kind;
        Bytes content;  // for rewritten and replaced
    };

    MemoryFileSystem() = default;
    MemoryFileSystem(const MemoryFileSystem&) = delete;
    MemoryFileSystem& operator=(const MemoryFileSystem&) = delete;

    // The three interfaces, as the rooms are handed them.
    Platform platform() { return {*this, *this, *this}; }

    // --- The settings of the system that the fake plays.
    void setGathersInPlace(bool inPlace) { gathering = inPlace; }
    void setPieceLimit(std::size_t limit) { pieces = limit; }
    void lockByName(bool byName) { locks->byName = byName; }
    // Plays Windows: the lock by name, before opening (of the name that the links lead to, as
    // the file's final path); finding follows no link, and opening a found file follows them
    // and places the later steps at the file that the links lead to, as the open file's own
    // path does on Windows. The entry itself is what the calls on an entry take, as with
    // FILE_FLAG_OPEN_REPARSE_POINT.
    void playWindows() {
        locks->byName = true;
        windows = true;
    }

    // --- The files.
    void put(const std::string& name, const Bytes& bytes, unsigned mode = 0644);
    void put(const std::string& name, const std::string& text, unsigned mode = 0644);
    // A regular file of `size` bytes that are not held but made when read: the byte at each
    // offset is generatedByte(offset). So a file of 2 or 4 GiB and more costs no memory.
    void putGenerated(const std::string& name, std::uint64_t size);
    static std::uint8_t generatedByte(std::uint64_t offset) {
        return static_cast<std::uint8_t>(offset * 7 + (offset >> 9) + (offset >> 17) +
                                         (offset >> 31) * 31 + (offset >> 32) * 101);
    }
    // Puts a FIFO or a directory (or an empty regular file) in the place of `name`.
    void putSpecial(const std::string& name, Kind kind);
    // A symbolic link `name` to `target`, which is not looked at now.
    void putLink(const std::string& name, const std::string& target);
    // A second name `name` of the file `existing` (a hard link).
    void putHardLink(const std::string& existing, const std::string& name);
    // Renames and removals in the directory ("" or ending in "/") are refused from now on.
    void makeAppendOnly(const std::string& directory);
    // The system tells that `name` cannot be replaced (a sticky directory of another user's,
    // a mount point): mayReplace is false for it.
    void refuseReplacing(const std::string& name) { unreplaceable = normal(name); }
    bool exists(const std::string& name) const;
    // None when there is no such entry.
    std::optional<Kind> kind(const std::string& name) const;
    // Empty when there is no such file; a link's target as bytes.
    Bytes bytes(const std::string& name) const;
    unsigned mode(const std::string& name) const;
    void setMode(const std::string& name, unsigned mode);
    void remove(const std::string& name);
    // The entries of a directory ("" or ending in "/"), sorted.
    std::vector<std::string> entries(const std::string& directory) const;
    // The handles open now, of every interface.
    std::size_t openHandles() const { return handles.size(); }

    // --- Other programs.
    // Another run holds the lock of the file `name` (by name and on the file) until freeLock.
    void holdLock(const std::string& name);
    void freeLock(const std::string& name) {
        locks->others.erase(windows ? followed(name).value_or(normal(name)) : normal(name));
    }
    void change(const std::string& name, const Change& change);

    // --- What the save asked of the process.
    // The temporary file that whatever ends the process would remove now; "" when none.
    const std::string& pendingFile() const { return pending; }
    bool endingSignalsHeld() const { return signalsHeld; }

    // --- InputFiles.
    std::optional<FoundFile> findFile(const std::string& name) override;
    InputFiles::Opening open(const std::string& name) override;
    EntryOpening open(const FoundFile& found) override;
    std::optional<FileIdentity> identityWithoutReading(const std::string& name) override;
    std::optional<FileIdentity> identityOfOpenFile(Handle file) override;
    std::optional<FileIdentity> identityOfEntry(const FoundFile& found) override;
    std::optional<std::size_t> readAt(Handle file, std::uint64_t offset, void* destination,
                                      std::size_t count) override;
    void close(Handle file) override;

    // --- SaveFileSystem.
    SaveFileSystem::Opening openExisting(const HeldDirectory& directory,
                                         const std::string& entry) override;
    void closeExisting(Handle file) override;
    bool mayWrite(const HeldDirectory& directory, const std::string& entry) override;
    bool appendOnly(const HeldDirectory& directory) override;
    bool mayReplace(const HeldDirectory& directory, const std::string& entry) override;
    SaveFileSystem::Opening createExclusive(const HeldDirectory& directory,
                                            const std::string& entry,
                                            unsigned permissions) override;
    bool copyAttributes(Handle from, Handle to) override;
    Written writeSomeGathered(Handle file, const Piece* pieces, std::size_t count) override;
    std::size_t pieceLimit() override { return pieces; }
    bool gathersInPlace() override { return gathering; }
    void startWriteback(Handle, std::uint64_t, std::uint64_t) override {}
    bool syncFile(Handle file) override;
    bool closeFile(Handle file) override;
    bool replaceFile(const HeldDirectory& directory, const std::string& from,
                     const std::string& to) override;
    bool removeFile(const HeldDirectory& directory, const std::string& entry) override;
    std::vector<std::string> entryNames(const HeldDirectory& directory) override;
    void syncDirectory(const HeldDirectory&) override {}
    std::size_t nameLimit(const HeldDirectory&) override { return longestName; }
    void setPendingFile(const HeldDirectory& directory, const std::string& entry) override;
    void clearPendingFile() override { pending.clear(); }
    void holdEndingSignals() override { signalsHeld = true; }

    // --- FileLocking.
    std::unique_ptr<FileLock> lockFor(const std::string& name) override;
    Clock::time_point now() override { return Clock::now(); }
    void pause(std::chrono::milliseconds length) override;

  private:
    static constexpr std::size_t longestName = 255;

    struct File {
        Kind kind = Kind::regular;
        Bytes bytes;                      // a link's target
        std::uint64_t generatedSize = 0;  // a file of generated bytes (putGenerated), not held
        unsigned mode = 0644;
        std::uint64_t id = 0;
        std::int64_t modified = 0;
        std::int64_t changed = 0;
    };
    struct OpenFile {
        std::shared_ptr<File> file;
    };
    // Who holds which lock. Shared with the lock objects, which may outlive the fake.
    struct Locks {
        bool byName = false;
        // Other runs', by the name that was given, and on the file that it named then.
        std::map<std::string, std::shared_ptr<File>> others;
        // This run's, by their objects: on a file, or by a name.
        std::map<const FileLock*, std::shared_ptr<File>> onFiles;
        std::map<const FileLock*, std::string> byNames;
    };
    class Lock;

    static std::string normal(const std::string& name);
    std::shared_ptr<File> newFile(Kind kind, Bytes bytes, unsigned mode);
    std::shared_ptr<File> fileAt(const std::string& name) const;
    // Whether `name` can be an entry of an existing directory, or why not.
    enum class Place { fine, belowAFile, noDirectory, nameTooLong };
    Place placeOf(const std::string& name) const;
    // Why a call on an entry in such a place fails.
    static Failure failureOf(Place place);
    // The name that `name` stands for, its links followed; none (and in `failure` why, where
    // given) when they cannot be.
    std::optional<std::string> followed(const std::string& name, Failure* failure = nullptr) const;
    Handle openHandle(const std::shared_ptr<File>& file);
    OpenFile* handleOf(Handle file);
    static FileIdentity identityFromFile(const File& file);

    std::map<std::string, std::shared_ptr<File>> files;
    std::map<std::string, bool> appendOnlyDirectories;
    std::string unreplaceable;
    std::map<Handle, OpenFile> handles;
    Handle nextHandle = 3;
    std::uint64_t nextId = 1;
    std::int64_t nextTime = 1000;

    bool windows = false;
    bool gathering = true;
    std::size_t pieces = 1024;
    std::shared_ptr<Locks> locks = std::make_shared<Locks>();

    std::string pending;
    bool signalsHeld = false;
};
