#include "files/gathered_writes.h"

#include <algorithm>
#include <cstring>

namespace {

// Written bytes are handed to the disk in steps of this size while the writing goes on, so
// that the disk works in parallel and the sync at the commit has only the last step to wait
// for.
constexpr std::uint64_t writebackStep = 8 * 1024 * 1024;

}  // namespace

GatheredWrites::GatheredWrites(SaveFileSystem& fileSystem, SaveFileSystem::Handle file)
    : saving(fileSystem),
      handle(file),
      buffer(stagingSize),
      piecesPerCall(std::max<std::size_t>(1, fileSystem.pieceLimit())),
      inPlace(fileSystem.gathersInPlace()) {}

void GatheredWrites::write(const void* data, std::size_t size) {
    if (failure) {
        return;
    }
    if (size > buffer.size() - buffered) {
        flush();
        if (size >= buffer.size()) {
            // Too large to be staged, and not kept: written before this call returns.
            pending.push_back({data, size});
            pendingBytes += size;
            flush();
            return;
        }
    }
    std::memcpy(buffer.data() + buffered, data, size);
    buffered += size;
}

void GatheredWrites::writeKept(const void* data, std::size_t size) {
    if (!inPlace || size < inPlaceMinimum) {
        write(data, size);
        return;
    }
    if (failure) {
        return;
    }
    closeSegment();
    pending.push_back({data, size});
    pendingBytes += size;
    if (pending.size() >= piecesPerCall || pendingBytes >= gatherLimit) {
        flush();
    }
}

void GatheredWrites::closeSegment() {
    if (buffered > segmentStart) {
        pending.push_back({buffer.data() + segmentStart, buffered - segmentStart});
        pendingBytes += buffered - segmentStart;
        segmentStart = buffered;
    }
}

void GatheredWrites::flush() {
    closeSegment();
    std::size_t next = 0;  // the first piece not yet written whole
    while (!failure && next < pending.size()) {
        // The pieces of one call: at most piecesPerCall of them and callLimit bytes, the last
        // cut short for the call where the limit falls inside it.
        std::size_t count = 0;
        std::size_t bytes = 0;
        while (next + count < pending.size() && count < piecesPerCall && bytes < callLimit) {
            bytes += pending[next + count].size;
            ++count;
        }
        SaveFileSystem::Piece& last = pending[next + count - 1];
        const std::size_t cut = bytes > callLimit ? bytes - callLimit : 0;
        last.size -= cut;
        const SaveFileSystem::Written step =
            saving.writeSomeGathered(handle, pending.data() + next, count);
        last.size += cut;
        if (step.failure == SaveFileSystem::Failure::interrupted) {
            continue;
        }
        if (step.failure != SaveFileSystem::Failure::none || step.bytes == 0) {
            failure = true;
            break;
        }
        written += step.bytes;
        // Past the pieces written whole, and into the one that the call stopped in.
        for (std::uint64_t left = step.bytes; left > 0 && next < pending.size();) {
            SaveFileSystem::Piece& piece = pending[next];
            if (left < piece.size) {
                piece.data = static_cast<const char*>(piece.data) + left;
                piece.size -= static_cast<std::size_t>(left);
                break;
            }
            left -= piece.size;
            ++next;
        }
        if (written - writebackFrom >= writebackStep) {
            saving.startWriteback(handle, writebackFrom, written - writebackFrom);
            writebackFrom = written;
        }
    }
    drop();
}

void GatheredWrites::drop() {
    pending.clear();
    pendingBytes = 0;
    buffered = 0;
    segmentStart = 0;
}
