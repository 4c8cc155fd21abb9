// A file system for the save that fails where a test chooses, as a full or failing disk would.
//
// Every operation goes to the system's own file system. The counted ones, those whose failure
// the save must report, are numbered from 1 in the order they happen: "create" (a temporary
// file), "write" (each gathered write call), "sync", "close" and "rename". The one
// whose number was given fails with EIO instead, once: a failing write call first writes half
// of its bytes, as a disk that fills up part-way does, and a failing close still closes the
// file.
//
// Write calls can also be scripted one by one, numbered from 1 among the write calls alone: a
// scripted call writes at most the given number of bytes of what it is asked (a short write,
// which may stop inside a piece) and then, when an error is given, fails with that errno (EINTR
// for a call that a signal interrupts, EIO for a failing disk). The number of pieces that one
// gathered call takes may be set below the system's, and every write call is recorded with the
// sizes of its pieces, as are the ranges handed to startWriteback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "database/save_file_system.h"

class FailingFileSystem final : public SaveFileSystem {
  public:
    // What one scripted write call does: writes at most `bytes` of what it is asked, then
    // returns their number when `error` is 0, or fails with errno `error`.
    struct WriteScript {
        std::size_t bytes;
        int error;
    };

    // 0: nothing fails.
    explicit FailingFileSystem(int failingOperation = 0) : failing(failingOperation) {}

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

    Handle openExisting(const HeldDirectory& directory, const std::string& entry) override;
    void closeExisting(Handle file) override;
    bool mayWrite(const HeldDirectory& directory, const std::string& entry) override;
    bool appendOnly(const HeldDirectory& directory) override;
    Handle createExclusive(const HeldDirectory& directory, const std::string& entry,
                           unsigned permissions) override;
    bool copyAttributes(Handle from, Handle to) override;
    long long writeSomeGathered(Handle file, const Piece* pieces, std::size_t count) override;
    std::size_t pieceLimit() override;
    void startWriteback(Handle file, std::uint64_t offset, std::uint64_t length) override;
    bool syncFile(Handle file) override;
    bool closeFile(Handle file) override;
    bool replaceFile(const HeldDirectory& directory, const std::string& from,
                     const std::string& to) override;
    bool removeFile(const HeldDirectory& directory, const std::string& entry) override;
    std::vector<std::string> entryNames(const HeldDirectory& directory) override;
    void syncDirectory(const HeldDirectory& directory) override;
    std::size_t nameLimit(const HeldDirectory& directory) override;

  private:
    // Counts one operation; true (and errno EIO) when it is the one that fails.
    bool fails(const char* operation);
    // Writes at most `most` bytes of the pieces through the real file system, until done or a
    // call of it fails; the bytes written, or its negative result when it wrote none.
    static long long writeFirst(Handle file, const Piece* pieces, std::size_t count,
                                std::size_t most);

    int failing;
    bool removalsFail = false;
    std::vector<std::string> counted;
    std::map<int, WriteScript> scripts;
    std::size_t ownPieceLimit = 0;  // 0: the system's
    std::vector<std::vector<std::size_t>> calls;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> writebackRanges;
};
