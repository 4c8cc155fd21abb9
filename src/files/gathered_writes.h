// GatheredWrites: the content of a new file, written in gathered write calls
// (SaveFileSystem::writeSomeGathered) over a list of pieces in file order.
//
// Bytes given to `write`, and bytes given to `writeKept` below `inPlaceMinimum`, are copied
// into a staging buffer of `stagingSize` bytes, whose filled stretches become pieces; where the
// file system writes pieces from where they lie (SaveFileSystem::gathersInPlace: POSIX writev)
// larger kept bytes become pieces of their own, which is why they must stay unchanged until the
// content is flushed (OutputStream::writeKept). Elsewhere (Windows) kept bytes are copied like
// any others. The pending pieces are written when the staging buffer has no room for a write,
// when they reach the file system's limit of pieces per call or `gatherLimit` bytes, and at
// `flush`; a write too large to be staged follows them at once, in calls of its own. No call
// is given more than `callLimit` bytes: pending pieces that hold more are written in several
// calls, each cut where the limit falls, the next one starting with the rest. A write call
// that writes fewer bytes than asked, which may stop inside a piece, is repeated with the rest;
// one that a signal interrupts is repeated; a list longer than the limit is written in several
// calls. After the first failed call nothing more is written, and the failure is kept.
//
// While the content is written, each further 8 MiB is sent on to the disk
// (SaveFileSystem::startWriteback), so that the sync at the end waits only for the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/save_file_system.h"

class GatheredWrites {
  public:
    // The size of the staging buffer.
    static constexpr std::size_t stagingSize = 256 * 1024;
    // Kept bytes of at least this many are written from where they lie (where the file system
    // can).
    static constexpr std::size_t inPlaceMinimum = 4 * 1024;
    // The pending bytes at which they are written.
    static constexpr std::size_t gatherLimit = 4 * 1024 * 1024;
    // The most bytes one write call is given. Large calls make the page cache take the new
    // file's memory in large blocks, which cost most when that memory has lain unused for a
    // while, as in a run once a turn; of 128 KiB to 1 MiB, 256 KiB measured best (bench/).
    static constexpr std::size_t callLimit = 256 * 1024;

    GatheredWrites(SaveFileSystem& fileSystem, SaveFileSystem::Handle file);
    GatheredWrites(const GatheredWrites&) = delete;
    GatheredWrites& operator=(const GatheredWrites&) = delete;

    // Copied or written at once.
    void write(const void* data, std::size_t size);
    // As write, but large pieces are referenced, not copied (see above).
    void writeKept(const void* data, std::size_t size);
    // Writes every pending piece.
    void flush();
    // Forgets what is pending, unwritten.
    void drop();
    bool failed() const { return failure; }

  private:
    // Makes the staged bytes that are not yet a piece the next piece.
    void closeSegment();

    SaveFileSystem& saving;
    SaveFileSystem::Handle handle;
    std::vector<std::uint8_t> buffer;            // the staging buffer; never moves once made
    std::size_t buffered = 0;                    // bytes in the staging buffer
    std::size_t segmentStart = 0;                // where its bytes that are no piece yet begin
    std::vector<SaveFileSystem::Piece> pending;  // in file order, not yet written
    std::size_t pendingBytes = 0;                // what the pending pieces hold
    std::size_t piecesPerCall;                   // the file system's limit
    bool inPlace;                                // whether kept bytes are written where they lie
    std::uint64_t written = 0;                   // bytes handed to the file so far
    std::uint64_t writebackFrom = 0;             // where the bytes not yet sent to the disk begin
    bool failure = false;
};
