// A file system held in memory, behind all three of the platform's interfaces (reading, saving
// and locking), that fails where a test chooses.
//
// Files are kept by name: the directory part, empty or ending in "/", followed by the entry.
// Finding a file splits its name there into a HeldDirectory without a descriptor whose path is
// the directory part, and the entry; there are no links. A directory exists when a file was put
// in it. Each file has a kind (a regular file, a FIFO or a directory: the last two open as
// `notRegularFile`), bytes, permission bits, a file number and times; a handle keeps the file
// it was opened on, so a file renamed over a name leaves the open handles on the old one.
//
// Reading: the k-th read of a file (counted over all its openings, from 1) can fail as an I/O
// error, and every read can be made short (at most N bytes). Reads and the bytes that they
// delivered are counted per file.
//
// Saving, as a full or failing disk would: the counted operations, those whose failure the save
// must report, are numbered from 1 in the order they happen: "create" (a temporary file),
// "write" (each gathered write call), "sync", "close" and "rename". The one whose number was
// given fails with EIO instead, once: a failing write call first writes half of its bytes, as a
// disk that fills up part-way does, and a failing close still closes the file. Write calls can
// also be scripted one by one, numbered from 1 among the write calls alone: a scripted call
// writes at most the given number of bytes of what it is asked (a short write, which may stop
// inside a piece) and then, when an error is given, fails with that errno. The number of pieces
// that one gathered call takes may be set; every write call is recorded with the sizes of its
// pieces, as are the ranges handed to startWriteback. Removals can be made to fail. Whether
// pieces are written in place follows the system's own file system, so that the write calls are
// those that the system's would be asked to make. A new file gets its permission bits less a
// umask of 022; an existing file's attributes are its permission bits.
//
// Locking: the lock of a file (by its name, or on an open handle of it) can be held by another
// run, for good or until a moment of the file system's clock, or be unavailable. The clock is
// virtual: it starts at `start` and a pause moves it on at once, so a wait of 30 s takes no time.
//
// Changes by another program: a file can be rewritten (its content and times change), touched
// (its times alone) or replaced by a new file (another file number), at once, after the k-th
// query of its identity, or just before the first counted operation of a given name.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

class MemoryFileSystem final : public InputFiles, public SaveFileSystem, public FileLocking {
  public:
    using Bytes = std::vector<std::uint8_t>;
    using Handle = int;
    static constexpr Handle noFile = -1;

    enum class Kind { regular, fifo, directory };

    // What one scripted write call does: writes at most `bytes` of what it is asked, then
    // returns their number when `error` is 0, or fails with errno `error`.
    struct WriteScript {
        std::size_t bytes;
        int error;
    };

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

    static constexpr Clock::time_point start = Clock::time_point(std::chrono::hours(1));

    // 0: no counted operation fails.
    explicit MemoryFileSystem(int failingOperation = 0) : failing(failingOperation) {}

    // The three interfaces, as the rooms are handed them.
    Platform platform() { return {*this, *this, *this}; }

    // --- The files.
    void put(const std::string& name, const Bytes& bytes, unsigned mode = 0644);
    void put(const std::string& name, const std::string& text, unsigned mode = 0644);
    // Puts a FIFO or a directory (or an empty regular file) in the place of `name`.
    void putSpecial(const std::string& name, Kind kind);
    bool exists(const std::string& name) const;
    // Empty when there is no such file.
    Bytes bytes(const std::string& name) const;
    unsigned mode(const std::string& name) const;
    void setMode(const std::string& name, unsigned mode);
    void remove(const std::string& name);
    // The entries of a directory ("" or ending in "/"), sorted.
    std::vector<std::string> entries(const std::string& directory) const;
    // The handles open now, of every interface.
    std::size_t openHandles() const { return handles.size(); }

    // --- Reading.
    // The read-th read of `name` fails as an I/O error (counted from 1 over its openings).
    void failRead(const std::string& name, int read);
    // Every read delivers at most `most` bytes (at least 1).
    void readAtMost(std::size_t most) { readLimit = most; }
    int readsOf(const std::string& name) const;
    // The bytes that the reads of `name` delivered.
    std::uint64_t bytesReadOf(const std::string& name) const;
    // Whether a read that was made to fail did.
    bool readFailed() const { return failedRead; }

    // --- Saving.
    // Begins the save's faults and records afresh: the counted operations are numbered from 1
    // again and the one numbered `failingOperation` fails (0: none); the scripts, the recorded
    // write calls and writebacks are forgotten, and removals succeed again.
    void restartSaving(int failingOperation = 0);
    // The counted operations so far, in order, by the names above.
    const std::vector<std::string>& operations() const { return counted; }
    // Scripts the write call numbered `call` (from 1, among the write calls).
    void scriptWrite(int call, WriteScript script) { scripts[call] = script; }
    // At most `limit` (at least 1) pieces per gathered write call.
    void limitPieces(std::size_t limit) { ownPieceLimit = limit; }
    // The sizes of the pieces that each write call was asked to write, in order.
    const std::vector<std::vector<std::size_t>>& writeCalls() const { return calls; }
    // The ranges (offset, length) handed to startWriteback, in order.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>>& writebacks() const {
        return writebackRanges;
    }
    // Removals fail from now on, with EPERM, as in a directory that is append-only.
    void failRemovals() { removalsFail = true; }
    // The system tells that `name` cannot be replaced (a sticky directory of another user's,
    // a mount point): mayReplace is false for it.
    void refuseReplacing(const std::string& name) { unreplaceable = name; }

    // --- Locking.
    // Another run holds the lock of `name` for good, or until the clock reaches `freedAt`.
    void holdLock(const std::string& name, std::optional<Clock::time_point> freedAt = std::nullopt);
    // The lock goes by name before the file is opened (as on Windows), else on the open file.
    void lockByName(bool byName) { namedLocks = byName; }
    // Neither kind of lock can be taken: every try is `unavailable`.
    void makeLocksUnavailable() { locksUnavailable = true; }
    // The name whose lock this run holds; "" when none.
    const std::string& lockHeld() const { return ownLock; }
    int lockTries() const { return tries; }

    // --- Changes by another program.
    void change(const std::string& name, const Change& change);
    // After the query-th query of the identity of `name` (by handle or by name, from 1).
    void changeAfterIdentityQuery(const std::string& name, int query, Change change);
    // Just before the first counted operation called `operation` (the operation then runs).
    void changeBeforeOperation(const std::string& name, const std::string& operation,
                               Change change);

    // --- InputFiles.
    std::optional<FoundFile> findFile(const std::string& name) override;
    Opened open(const std::string& name) override;
    Opened open(const FoundFile& found) override;
    bool entryIsOpenFile(const FoundFile& found, Handle file) override;
    FoundFile settleLocation(const FoundFile& found, Handle file) override;
    std::optional<std::size_t> readAt(Handle file, std::uint64_t offset, void* destination,
                                      std::size_t count) override;
    void close(Handle file) override;

    // --- SaveFileSystem.
    Handle openExisting(const HeldDirectory& directory, const std::string& entry) override;
    void closeExisting(Handle file) override;
    bool mayWrite(const HeldDirectory& directory, const std::string& entry) override;
    bool appendOnly(const HeldDirectory& directory) override;
    bool mayReplace(const HeldDirectory& directory, const std::string& entry) override;
    Handle createExclusive(const HeldDirectory& directory, const std::string& entry,
                           unsigned permissions) override;
    bool copyAttributes(Handle from, Handle to) override;
    long long writeSomeGathered(Handle file, const Piece* pieces, std::size_t count) override;
    std::size_t pieceLimit() override;
    bool gathersInPlace() override;
    void startWriteback(Handle file, std::uint64_t offset, std::uint64_t length) override;
    bool syncFile(Handle file) override;
    bool closeFile(Handle file) override;
    bool replaceFile(const HeldDirectory& directory, const std::string& from,
                     const std::string& to) override;
    bool removeFile(const HeldDirectory& directory, const std::string& entry) override;
    std::vector<std::string> entryNames(const HeldDirectory& directory) override;
    void syncDirectory(const HeldDirectory& directory) override;
    std::size_t nameLimit(const HeldDirectory& directory) override;

    // --- FileLocking.
    bool locksByName() override { return namedLocks; }
    LockResult tryLockName(const std::string& name) override;
    LockResult tryLockFile(InputFiles::Handle file) override;
    std::optional<FileIdentity> identityOf(InputFiles::Handle file) override;
    std::optional<FileIdentity> identityOf(const FoundFile& found) override;
    Clock::time_point now() override { return clock; }
    void pause(std::chrono::milliseconds length) override { clock += length; }

  private:
    struct File {
        Kind kind = Kind::regular;
        Bytes bytes;
        unsigned mode = 0644;
        std::uint64_t id = 0;
        std::int64_t modified = 0;
        std::int64_t changed = 0;
    };
    struct OpenFile {
        std::shared_ptr<File> file;
        std::string name;  // as it was opened
    };
    struct PendingChange {
        std::string name;
        Change change;
        int query = 0;          // after this identity query of `name`, or
        std::string operation;  // before the first operation of this name
    };

    std::shared_ptr<File> newFile(Kind kind, Bytes bytes, unsigned mode);
    std::shared_ptr<File> fileAt(const std::string& name) const;
    Handle openHandle(const std::shared_ptr<File>& file, const std::string& name);
    OpenFile* handleOf(Handle file);
    Opened openForReading(const std::string& name);
    // Counts one operation; true (and errno EIO) when it is the one that fails.
    bool fails(const char* operation);
    // Appends at most `most` bytes of the pieces to the file; the bytes written.
    long long writeFirst(Handle file, const Piece* pieces, std::size_t count, std::size_t most);
    LockResult tryLock(const std::string& name);
    std::optional<FileIdentity> identityOfFile(const std::string& name,
                                               const std::shared_ptr<File>& file);

    std::map<std::string, std::shared_ptr<File>> files;
    std::map<Handle, OpenFile> handles;
    Handle nextHandle = 3;
    std::uint64_t nextId = 1;
    std::int64_t nextTime = 1000;

    std::map<std::string, int> failingReads;
    std::map<std::string, int> reads;
    std::map<std::string, std::uint64_t> delivered;
    std::size_t readLimit = 0;  // 0: none
    bool failedRead = false;

    int failing;
    bool removalsFail = false;
    std::vector<std::string> counted;
    std::map<int, WriteScript> scripts;
    std::size_t ownPieceLimit = 0;  // 0: the system's
    std::vector<std::vector<std::size_t>> calls;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> writebackRanges;

    std::map<std::string, std::optional<Clock::time_point>> heldLocks;
    bool namedLocks = false;
    bool locksUnavailable = false;
    std::string ownLock;
    int tries = 0;
    Clock::time_point clock = start;

    std::map<std::string, int> identityQueries;
    std::string unreplaceable;
    std::vector<PendingChange> pendingChanges;
};
