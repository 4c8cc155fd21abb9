/*
 * Hands the save's calls to the system's file system and steps in at the counted ones, which
 * `fails` numbers across all their names. Write calls have a second number, the length of `calls`,
 * which picks their script. Both a failing and a scripted write go through `writeFirst`, so real
 * bytes reach the file before the error is reported. Failures set errno as the system would.
 */
#include "support/failing_file_system.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace {

SaveFileSystem& real() {
    return systemFileSystem();
}

}  // namespace

bool FailingFileSystem::fails(const char* operation) {
    counted.emplace_back(operation);
    // The operation is already in the list, so the first one has number 1 and a `failing` of 0
    // matches none. With 3, the sequence create, write, write fails at the second write, and later
    // operations pass again.
    if (static_cast<int>(counted.size()) != failing) {
        return false;
    }
    errno = EIO;
    return true;
}

SaveFileSystem::Handle FailingFileSystem::openExisting(const HeldDirectory& directory,
                                                       const std::string& entry) {
    return real().openExisting(directory, entry);
}

void FailingFileSystem::closeExisting(Handle file) {
    real().closeExisting(file);
}

bool FailingFileSystem::mayWrite(const HeldDirectory& directory, const std::string& entry) {
    return real().mayWrite(directory, entry);
}

bool FailingFileSystem::appendOnly(const HeldDirectory& directory) {
    return real().appendOnly(directory);
}

SaveFileSystem::Handle FailingFileSystem::createExclusive(const HeldDirectory& directory,
                                                          const std::string& entry,
                                                          unsigned permissions) {
    if (fails("create")) {
        return noFile;
    }
    return real().createExclusive(directory, entry, permissions);
}

bool FailingFileSystem::copyAttributes(Handle from, Handle to) {
    return real().copyAttributes(from, to);
}

long long FailingFileSystem::writeSomeGathered(Handle file, const Piece* pieces,
                                               std::size_t count) {
    std::vector<std::size_t> sizes;
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        sizes.push_back(pieces[i].size);
        total += pieces[i].size;
    }
    // Recorded before the limit check, so a refused call also takes up a script number, though it
    // is not a counted operation.
    calls.push_back(std::move(sizes));
    if (count > pieceLimit()) {
        errno = EINVAL;  // as writev answers
        return -1;
    }
    // Comes before the scripts: a call that fails here leaves its own script unused.
    if (fails("write")) {
        // The disk filled up half-way through this write.
        writeFirst(file, pieces, count, total / 2);
        // Set again, because the real writes since `fails` may have changed errno.
        errno = EIO;
        return -1;
    }
    const auto script = scripts.find(static_cast<int>(calls.size()));
    if (script == scripts.end()) {
        return real().writeSomeGathered(file, pieces, count);
    }
    // The bytes are written even when the script ends in an error; a script of 0 bytes and EINTR
    // is an interruption before anything was written.
    const long long step = writeFirst(file, pieces, count, script->second.bytes);
    if (script->second.error != 0) {
        errno = script->second.error;
        return -1;
    }
    return step;
}

long long FailingFileSystem::writeFirst(Handle file, const Piece* pieces, std::size_t count,
                                        std::size_t most) {
    // A shortened copy of the list, as the caller's pieces are const: pieces of 4 and 6 bytes with
    // `most` 7 become 4 and 3.
    std::vector<Piece> cut;
    for (std::size_t i = 0, left = most; i < count && left > 0; ++i) {
        cut.push_back({pieces[i].data, std::min(pieces[i].size, left)});
        left -= cut.back().size;
    }
    long long total = 0;
    for (std::size_t next = 0; next < cut.size();) {
        const long long step = real().writeSomeGathered(file, cut.data() + next, cut.size() - next);
        if (step <= 0) {
            // Bytes already written outweigh a later failure, as with a partial write.
            return total > 0 ? total : step;
        }
        total += step;
        // The real call may itself stop inside a piece: of 4 and 3 bytes, a step of 5 finishes the
        // first and leaves 2 of the second.
        for (auto left = static_cast<std::size_t>(step); left > 0 && next < cut.size();) {
            const std::size_t part = std::min(left, cut[next].size);
            cut[next].data = static_cast<const char*>(cut[next].data) + part;
            cut[next].size -= part;
            left -= part;
            if (cut[next].size == 0) {
                ++next;
            }
        }
    }
    return total;
}

std::size_t FailingFileSystem::pieceLimit() {
    return ownPieceLimit > 0 ? ownPieceLimit : real().pieceLimit();
}

void FailingFileSystem::startWriteback(Handle file, std::uint64_t offset, std::uint64_t length) {
    writebackRanges.emplace_back(offset, length);
    real().startWriteback(file, offset, length);
}

bool FailingFileSystem::syncFile(Handle file) {
    // A failing sync does not reach the real file.
    return !fails("sync") && real().syncFile(file);
}

bool FailingFileSystem::closeFile(Handle file) {
    if (fails("close")) {
        // Closed first so that the handle is not leaked, and errno is set afterwards because the
        // close may change it.
        real().closeFile(file);
        errno = EIO;
        return false;
    }
    return real().closeFile(file);
}

bool FailingFileSystem::replaceFile(const HeldDirectory& directory, const std::string& from,
                                    const std::string& to) {
    // A failing rename leaves both names as they were.
    return !fails("rename") && real().replaceFile(directory, from, to);
}

bool FailingFileSystem::removeFile(const HeldDirectory& directory, const std::string& entry) {
    // Removals are not counted, so this does not shift the numbers of other operations.
    if (removalsFail) {
        errno = EPERM;
        return false;
    }
    return real().removeFile(directory, entry);
}

std::vector<std::string> FailingFileSystem::entryNames(const HeldDirectory& directory) {
    return real().entryNames(directory);
}

void FailingFileSystem::syncDirectory(const HeldDirectory& directory) {
    real().syncDirectory(directory);
}

std::size_t FailingFileSystem::nameLimit(const HeldDirectory& directory) {
    return real().nameLimit(directory);
}
