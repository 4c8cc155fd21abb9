/*
 * Passes the calls of reading, saving and locking on to the platform below, and counts them to
 * decide when to fail one or run a test's action. Reads, openings and identity queries are counted
 * per file name, and a map from open handles to names lets calls that get only a handle find their
 * counter. Saving operations share one numbering through `fails`, while write calls have a second
 * one, the length of `calls`. Registered actions wait in lists from which `doDue` takes them, and
 * `pause` moves a virtual clock instead of sleeping.
 */
#include "support/faulty_platform.h"

#include <algorithm>
#include <utility>

namespace {

// Takes the actions whose time has come out of `pending` and does them, in order.
template <typename Entry, typename Due>
void doDue(std::vector<Entry>& pending, Due due) {
    // The due entries leave `pending` before the first one runs. An action may therefore register
    // further actions in the same list, or cause a nested call, without upsetting the iteration or
    // running twice. What it adds waits for the next call, even if already due.
    std::vector<Entry> now;
    for (auto entry = pending.begin(); entry != pending.end();) {
        if (due(*entry)) {
            now.push_back(std::move(*entry));
            entry = pending.erase(entry);
        } else {
            ++entry;
        }
    }
    for (Entry& entry : now) {
        entry.second();
    }
}

}  // namespace

// Looks the name up with `find`, as `operator[]` would add an entry; a name never read gives 0.
int FaultyPlatform::readsOf(const std::string& name) const {
    const auto found = reads.find(name);
    return found == reads.end() ? 0 : found->second;
}

std::uint64_t FaultyPlatform::bytesReadOf(const std::string& name) const {
    const auto found = delivered.find(name);
    return found == delivered.end() ? 0 : found->second;
}

int FaultyPlatform::openingsOf(const std::string& name) const {
    const auto found = openings.find(name);
    return found == openings.end() ? 0 : found->second;
}

// Clearing `calls` also restarts the numbering of scripted writes. The piece limit, the refused
// openings, the reading faults and the actions not yet run stay as they are.
void FaultyPlatform::restartSaving(int failingOperation) {
    failing = failingOperation;
    counted.clear();
    scripts.clear();
    calls.clear();
    writebackRanges.clear();
    removalsFail = false;
    signalsHeld = false;
}

// Nothing runs here, even for a moment already past; the next `pause` does it.
void FaultyPlatform::at(Clock::time_point moment, Action action) {
    timed.emplace_back(moment, std::move(action));
}

void FaultyPlatform::afterIdentityQuery(const std::string& name, int query, Action action) {
    afterQueries.push_back({{name, query}, std::move(action)});
}

void FaultyPlatform::aroundOpening(const std::string& name, int opening, Action before,
                                   Action after) {
    beforeOpenings.push_back({{name, opening}, std::move(before)});
    afterOpenings.push_back({{name, opening}, std::move(after)});
}

void FaultyPlatform::beforeOperation(const std::string& operation, Action action) {
    beforeOperations.emplace_back(operation, std::move(action));
}

// The action runs before the operation is counted, so it does not yet see it in `operations()`.
// With `failing` 3 and the order create, write, sync, the sync fails. With 0 nothing does, as the
// size is at least 1 here.
bool FaultyPlatform::fails(const char* operation) {
    doDue(beforeOperations, [&](const auto& entry) { return entry.first == operation; });
    counted.emplace_back(operation);
    return static_cast<int>(counted.size()) == failing;
}

// --- InputFiles.

std::string FaultyPlatform::openName(Handle file) const {
    const auto found = openNames.find(file);
    return found == openNames.end() ? std::string() : found->second;
}

void FaultyPlatform::startOpening(const std::string& name) {
    const int count = ++openings[name];
    doDue(beforeOpenings, [&](const auto& entry) {
        return entry.first.first == name && entry.first.second == count;
    });
}

// A failed opening has no handle to record but still counts, and its `after` action runs.
// `startOpening` has already raised the count, so it is only read here.
void FaultyPlatform::opened(const std::string& name, Handle file) {
    if (file != noFile) {
        openNames[file] = name;
    }
    const int count = openings[name];
    doDue(afterOpenings, [&](const auto& entry) {
        return entry.first.first == name && entry.first.second == count;
    });
}

InputFiles::Opening FaultyPlatform::open(const std::string& name) {
    startOpening(name);
    const InputFiles::Opening result = files.open(name);
    opened(name, result.handle);
    return result;
}

InputFiles::EntryOpening FaultyPlatform::open(const FoundFile& found) {
    startOpening(found.shownName());
    const EntryOpening result = files.open(found);
    opened(found.shownName(), result.handle);
    return result;
}

// The caller has obtained `identity` before this runs, so a change that an action makes to the
// file shows only from the next query on.
std::optional<FileIdentity> FaultyPlatform::queried(const std::string& name,
                                                    std::optional<FileIdentity> identity) {
    const int query = ++identityQueries[name];
    doDue(afterQueries, [&](const auto& entry) {
        return entry.first.first == name && entry.first.second == query;
    });
    for (const auto& [queriedName, action] : afterEveryQuery) {
        if (queriedName == name) {
            action();
        }
    }
    return identity;
}

std::optional<FileIdentity> FaultyPlatform::identityOfOpenFile(Handle file) {
    return queried(openName(file), files.identityOfOpenFile(file));
}

std::optional<FileIdentity> FaultyPlatform::identityOfEntry(const FoundFile& found) {
    // The platform below is not asked, yet the query is counted and its actions run as for a
    // readable entry.
    if (found.shownName() == noEntryIdentity) {
        return queried(found.shownName(), std::nullopt);
    }
    return queried(found.shownName(), files.identityOfEntry(found));
}

std::optional<std::size_t> FaultyPlatform::readAt(Handle file, std::uint64_t offset,
                                                  void* destination, std::size_t count) {
    const std::string name = openName(file);
    // A read made to fail is counted too, so the next one has a new number and goes through. With
    // failing read 2, reads 1 and 3 reach the file.
    const int read = ++reads[name];
    const auto failingRead = failingReads.find(name);
    if (failingRead != failingReads.end() && failingRead->second == read) {
        failedRead = true;
        return std::nullopt;
    }
    const std::optional<std::size_t> got =
        files.readAt(file, offset, destination, readLimit > 0 ? std::min(count, readLimit) : count);
    if (got) {
        // Counts what really arrived, which may be less than asked for at the end of the file or
        // under `readLimit`.
        delivered[name] += *got;
    }
    return got;
}

void FaultyPlatform::close(Handle file) {
    openNames.erase(file);
    files.close(file);
}

// --- SaveFileSystem.

SaveFileSystem::Opening FaultyPlatform::createExclusive(const HeldDirectory& directory,
                                                        const std::string& entry,
                                                        unsigned permissions) {
    if (fails("create")) {
        return {noFile, Failure::other};
    }
    return saving.createExclusive(directory, entry, permissions);
}

std::size_t FaultyPlatform::pieceLimit() {
    const std::size_t below = saving.pieceLimit();
    return ownPieceLimit > 0 ? std::min(ownPieceLimit, below) : below;
}

std::size_t FaultyPlatform::writeFirst(Handle file, const Piece* pieces, std::size_t count,
                                       std::size_t most) {
    // Trimmed copies, so the caller's pieces stay untouched. Pieces of 10 and 20 bytes with `most`
    // 15 become 10 and 5.
    std::vector<Piece> first;
    for (std::size_t i = 0, left = most; i < count && left > 0; ++i) {
        first.push_back({pieces[i].data, std::min(pieces[i].size, left)});
        left -= first.back().size;
    }
    std::size_t written = 0;
    for (std::size_t next = 0; next < first.size();) {
        const Written step =
            saving.writeSomeGathered(file, first.data() + next, first.size() - next);
        // Zero bytes also end the loop, which would otherwise repeat the same call for ever.
        if (step.failure != Failure::none || step.bytes == 0) {
            return written;
        }
        written += step.bytes;
        // Moves past what was written, which may end inside a piece. If 12 bytes of the pieces 10
        // and 5 went out, the first is done and the second goes on 2 bytes in, with 3 left.
        for (std::size_t left = step.bytes; left > 0;) {
            const std::size_t part = std::min(left, first[next].size);
            first[next].data = static_cast<const char*>(first[next].data) + part;
            first[next].size -= part;
            left -= part;
            if (first[next].size == 0) {
                ++next;
            }
        }
    }
    return written;
}

SaveFileSystem::Written FaultyPlatform::writeSomeGathered(Handle file, const Piece* pieces,
                                                          std::size_t count) {
    std::vector<std::size_t> sizes;
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        sizes.push_back(pieces[i].size);
        total += pieces[i].size;
    }
    // Recorded before any check, so a refused or failing call also uses up a number for the
    // scripts. A call refused for too many pieces is not among the counted operations, though.
    calls.push_back(std::move(sizes));
    if (count > pieceLimit()) {
        return {0, Failure::other};  // as writev refuses them
    }
    if (fails("write")) {
        // The disk filled up half-way through this write.
        writeFirst(file, pieces, count, total / 2);
        // The caller is told of no bytes, although half of them are in the file: 3 of 7, as the
        // division rounds down.
        return {0, Failure::other};
    }
    // The size includes this call, so the first write call finds script 1.
    const auto script = scripts.find(static_cast<int>(calls.size()));
    if (script == scripts.end()) {
        return saving.writeSomeGathered(file, pieces, count);
    }
    const std::size_t step = writeFirst(file, pieces, count, script->second.bytes);
    if (script->second.failure != Failure::none) {
        return {0, script->second.failure};
    }
    return {step, Failure::none};
}

void FaultyPlatform::startWriteback(Handle file, std::uint64_t offset, std::uint64_t length) {
    writebackRanges.emplace_back(offset, length);
    saving.startWriteback(file, offset, length);
}

bool FaultyPlatform::syncFile(Handle file) {
    return !fails("sync") && saving.syncFile(file);
}

bool FaultyPlatform::closeFile(Handle file) {
    // The real close comes first, so that a failure made up here leaves no file open. `fails` is
    // asked before `closed` is looked at, which counts the operation either way.
    const bool closed = saving.closeFile(file);
    return !fails("close") && closed;
}

bool FaultyPlatform::replaceFile(const HeldDirectory& directory, const std::string& from,
                                 const std::string& to) {
    // A rename chosen to fail never reaches the platform below, so both entries stay as they were.
    return !fails("rename") && saving.replaceFile(directory, from, to);
}

bool FaultyPlatform::removeFile(const HeldDirectory& directory, const std::string& entry) {
    if (removalsFail) {
        return false;
    }
    return saving.removeFile(directory, entry);
}

// --- FileLocking.

namespace {

// The lock below, or none where locks are unavailable. Refers to nothing of the platform above,
// which it may outlive.
class FaultyLock final : public FileLock {
  public:
    // `unavailable` is copied when the lock is made: a later `makeLocksUnavailable` affects only
    // locks asked for after it.
    FaultyLock(std::unique_ptr<FileLock> below, bool unavailable)
        : below(std::move(below)), unavailable(unavailable) {}

    LockResult tryBeforeOpening() override {
        return unavailable ? LockResult::unavailable : below->tryBeforeOpening();
    }
    LockResult tryOnOpenFile(InputFiles::Handle file) override {
        return unavailable ? LockResult::unavailable : below->tryOnOpenFile(file);
    }

  private:
    std::unique_ptr<FileLock> below;
    bool unavailable;
};

}  // namespace

std::unique_ptr<FileLock> FaultyPlatform::lockFor(const std::string& name) {
    return std::make_unique<FaultyLock>(locking.lockFor(name), locksUnavailable);
}

void FaultyPlatform::pause(std::chrono::milliseconds length) {
    // The clock moves the whole way before any action runs. After a pause of 500 ms, an action set
    // for 200 ms sees `now()` at 500. Several due actions run in the order they were registered,
    // not by their moments.
    clock += length;
    doDue(timed, [&](const auto& entry) { return entry.first <= clock; });
}
