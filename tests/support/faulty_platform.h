// A platform over another one, the system's own or the file system in memory, that passes
// every call on and fails, records or waits where a test chooses.
//
// Reading: the k-th read of a file (counted over all its openings, from 1, by the name it was
// opened by or found as) fails as an I/O error, and every read can be made short (at most N
// bytes). Reads and the bytes that they delivered are counted per file. The identity of a found
// entry can be made unreadable.
//
// Saving, as a full or failing disk would: the counted operations, those whose failure the save
// must report, are numbered from 1 in the order they happen: "create" (a temporary file),
// "write" (each gathered write call), "sync", "close" and "rename". The one whose number was
// given fails instead, once: a failing write call first writes half of its bytes, as a disk
// that fills up part-way does, and a failing close still closes the file. Write calls can also
// be scripted one by one, numbered from 1 among the write calls alone: a scripted call writes
// at most the given number of bytes of what it is asked (a short write, which may stop inside a
// piece) and then, when a failure is given, fails with it (`interrupted`: nothing more was
// written, and the call may be made again; `other`: the disk refused). One gathered call can be
// held to fewer pieces than the platform below takes. Every write call is recorded with the sizes
// of its pieces, as are the ranges handed to startWriteback. Removals can be made to fail, and
// locks to be unavailable.
//
// The process goes on after the save: the holding of the ending signals is recorded and not
// passed on. The clock is virtual: it starts at `start` and a pause moves it on at once, so a
// wait of 30 s takes no time; what a test wants done at a moment is done when the clock reaches
// it. A test can also have something done (another program's change, say) just after the k-th
// query of a file's identity or just before the first counted operation of a given name.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

class FaultyPlatform final : public InputFiles, public SaveFileSystem, public FileLocking {
  public:
    using Action = std::function<void()>;

    // What one scripted write call does: writes at most `bytes` of what it is asked, then
    // gives their number when `failure` is none, or fails with it.
    struct WriteScript {
        std::size_t bytes;
        Failure failure;
    };

    static constexpr Clock::time_point start = Clock::time_point(std::chrono::hours(1));

    // 0: no counted operation fails.
    explicit FaultyPlatform(const Platform& below, int failingOperation = 0)
        : files(below.reading),
          saving(below.saving),
          locking(below.locking),
          failing(failingOperation) {}

    // The three interfaces, as the rooms are handed them.
    Platform platform() { return {*this, *this, *this}; }

    // --- Reading.
    // The read-th read of `name` fails as an I/O error (counted from 1 over its openings).
    void failRead(const std::string& name, int read) { failingReads[name] = read; }
    // Every read delivers at most `most` bytes (at least 1).
    void readAtMost(std::size_t most) { readLimit = most; }
    int readsOf(const std::string& name) const;
    // The bytes that the reads of `name` delivered.
    std::uint64_t bytesReadOf(const std::string& name) const;
    // Whether a read that was made to fail did.
    bool readFailed() const { return failedRead; }
    // How often `name` was opened for reading, by its name or as found.
    int openingsOf(const std::string& name) const;
    // The identity of the entry of `name` as found can never be read from now on, as where the
    // system cannot look the name up again.
    void makeEntryIdentityUnavailable(const std::string& name) { noEntryIdentity = name; }

    // --- Saving.
    // Begins the save's faults and records afresh: the counted operations are numbered from 1
    // again and the one numbered `failingOperation` fails (0: none); the scripts, the recorded
    // write calls and writebacks are forgotten, removals succeed again and the ending signals
    // count as not held.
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
    // Removals fail from now on, as in a directory that is append-only.
    void failRemovals() { removalsFail = true; }
    // Openings of the existing entries whose names begin with `prefix` fail from now on, for
    // another reason than a missing file (as for a file that this user may not read).
    void refuseOpeningExisting(const std::string& prefix) { refusedExisting = prefix; }
    bool endingSignalsHeld() const { return signalsHeld; }

    // --- Locking and time.
    // Every try at a lock is `unavailable`, as where the file system cannot lock.
    void makeLocksUnavailable() { locksUnavailable = true; }
    // Does `action` once the clock reaches `moment`.
    void at(Clock::time_point moment, Action action);

    // --- Other programs.
    // Does `action` just after the query-th query of the identity of `name` (by handle or by
    // where it was found, from 1).
    void afterIdentityQuery(const std::string& name, int query, Action action);
    // Does `action` just after every query of the identity of `name`.
    void afterEveryIdentityQuery(const std::string& name, Action action) {
        afterEveryQuery.emplace_back(name, std::move(action));
    }
    // Does `before` just before the opening-th opening of `name` for reading (by its name or
    // as found, from 1), and `after` just after it.
    void aroundOpening(const std::string& name, int opening, Action before, Action after);
    // Does `action` just before the first counted operation called `operation`.
    void beforeOperation(const std::string& operation, Action action);

    // --- InputFiles.
    std::optional<FoundFile> findFile(const std::string& name) override {
        return files.findFile(name);
    }
    InputFiles::Opening open(const std::string& name) override;
    EntryOpening open(const FoundFile& found) override;
    std::optional<FileIdentity> identityWithoutReading(const std::string& name) override {
        return files.identityWithoutReading(name);
    }
    std::optional<FileIdentity> identityOfOpenFile(Handle file) override;
    std::optional<FileIdentity> identityOfEntry(const FoundFile& found) override;
    std::optional<std::size_t> readAt(Handle file, std::uint64_t offset, void* destination,
                                      std::size_t count) override;
    void close(Handle file) override;

    // --- SaveFileSystem.
    SaveFileSystem::Opening openExisting(const HeldDirectory& directory,
                                         const std::string& entry) override {
        if (!refusedExisting.empty() && entry.rfind(refusedExisting, 0) == 0) {
            return {noFile, Failure::other};
        }
        return saving.openExisting(directory, entry);
    }
    void closeExisting(Handle file) override { saving.closeExisting(file); }
    bool mayWrite(const HeldDirectory& directory, const std::string& entry) override {
        return saving.mayWrite(directory, entry);
    }
    bool appendOnly(const HeldDirectory& directory) override {
        return saving.appendOnly(directory);
    }
    bool mayReplace(const HeldDirectory& directory, const std::string& entry) override {
        return saving.mayReplace(directory, entry);
    }
    SaveFileSystem::Opening createExclusive(const HeldDirectory& directory,
                                            const std::string& entry,
                                            unsigned permissions) override;
    bool copyAttributes(Handle from, Handle to) override { return saving.copyAttributes(from, to); }
    Written writeSomeGathered(Handle file, const Piece* pieces, std::size_t count) override;
    std::size_t pieceLimit() override;
    bool gathersInPlace() override { return saving.gathersInPlace(); }
    void startWriteback(Handle file, std::uint64_t offset, std::uint64_t length) override;
    bool syncFile(Handle file) override;
    bool closeFile(Handle file) override;
    bool replaceFile(const HeldDirectory& directory, const std::string& from,
                     const std::string& to) override;
    bool removeFile(const HeldDirectory& directory, const std::string& entry) override;
    std::vector<std::string> entryNames(const HeldDirectory& directory) override {
        return saving.entryNames(directory);
    }
    void syncDirectory(const HeldDirectory& directory) override { saving.syncDirectory(directory); }
    std::size_t nameLimit(const HeldDirectory& directory) override {
        return saving.nameLimit(directory);
    }
    void setPendingFile(const HeldDirectory& directory, const std::string& entry) override {
        saving.setPendingFile(directory, entry);
    }
    void clearPendingFile() override { saving.clearPendingFile(); }
    void holdEndingSignals() override { signalsHeld = true; }

    // --- FileLocking.
    std::unique_ptr<FileLock> lockFor(const std::string& name) override;
    Clock::time_point now() override { return clock; }
    void pause(std::chrono::milliseconds length) override;

  private:
    // Counts one operation; true when it is the one that fails.
    bool fails(const char* operation);
    // Writes the first `most` bytes of the pieces through the platform below; how many it
    // wrote before it stopped.
    std::size_t writeFirst(Handle file, const Piece* pieces, std::size_t count, std::size_t most);
    std::optional<FileIdentity> queried(const std::string& name,
                                        std::optional<FileIdentity> identity);
    // Counts an opening of `name` and does what is due just before it.
    void startOpening(const std::string& name);
    // Records the handle, and does what is due just after the opening.
    void opened(const std::string& name, Handle file);
    std::string openName(Handle file) const;

    InputFiles& files;
    SaveFileSystem& saving;
    FileLocking& locking;

    std::map<Handle, std::string> openNames;  // of the handles opened for reading
    std::map<std::string, int> openings;
    std::vector<std::pair<std::pair<std::string, int>, Action>> beforeOpenings;
    std::vector<std::pair<std::pair<std::string, int>, Action>> afterOpenings;
    std::map<std::string, int> failingReads;
    std::map<std::string, int> reads;
    std::map<std::string, std::uint64_t> delivered;
    std::size_t readLimit = 0;  // 0: none
    bool failedRead = false;
    std::string noEntryIdentity;

    int failing;
    bool removalsFail = false;
    std::string refusedExisting;
    std::vector<std::string> counted;
    std::map<int, WriteScript> scripts;
    std::size_t ownPieceLimit = 0;  // 0: the platform's below
    std::vector<std::vector<std::size_t>> calls;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> writebackRanges;
    bool signalsHeld = false;

    bool locksUnavailable = false;
    Clock::time_point clock = start;
    std::vector<std::pair<Clock::time_point, Action>> timed;

    std::map<std::string, int> identityQueries;
    std::vector<std::pair<std::pair<std::string, int>, Action>> afterQueries;
    std::vector<std::pair<std::string, Action>> afterEveryQuery;
    std::vector<std::pair<std::string, Action>> beforeOperations;
};
