#include "support/memory_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr unsigned newFileMask = 022;
constexpr std::size_t longestName = 255;

struct SplitName {
    std::string directory;  // empty or ending in a slash
    std::string entry;
};

SplitName split(const std::string& name) {
    const std::size_t cut = name.find_last_of('/');
    if (cut == std::string::npos) {
        return {std::string(), name};
    }
    return {name.substr(0, cut + 1), name.substr(cut + 1)};
}

std::string nameOf(const HeldDirectory& directory, const std::string& entry) {
    return directory.path() + entry;
}

}  // namespace

std::shared_ptr<MemoryFileSystem::File> MemoryFileSystem::newFile(Kind kind, Bytes bytes,
                                                                  unsigned mode) {
    auto file = std::make_shared<File>();
    file->kind = kind;
    file->bytes = std::move(bytes);
    file->mode = mode;
    file->id = nextId++;
    file->modified = file->changed = nextTime++;
    return file;
}

std::shared_ptr<MemoryFileSystem::File> MemoryFileSystem::fileAt(const std::string& name) const {
    const auto found = files.find(name);
    return found == files.end() ? nullptr : found->second;
}

void MemoryFileSystem::put(const std::string& name, const Bytes& bytes, unsigned mode) {
    files[name] = newFile(Kind::regular, bytes, mode);
}

void MemoryFileSystem::put(const std::string& name, const std::string& text, unsigned mode) {
    put(name, Bytes(text.begin(), text.end()), mode);
}

void MemoryFileSystem::putSpecial(const std::string& name, Kind kind) {
    files[name] = newFile(kind, {}, kind == Kind::directory ? 0755 : 0644);
}

bool MemoryFileSystem::exists(const std::string& name) const {
    return fileAt(name) != nullptr;
}

MemoryFileSystem::Bytes MemoryFileSystem::bytes(const std::string& name) const {
    const std::shared_ptr<File> file = fileAt(name);
    return file ? file->bytes : Bytes();
}

unsigned MemoryFileSystem::mode(const std::string& name) const {
    const std::shared_ptr<File> file = fileAt(name);
    return file ? file->mode : 0;
}

void MemoryFileSystem::setMode(const std::string& name, unsigned mode) {
    if (const std::shared_ptr<File> file = fileAt(name)) {
        file->mode = mode;
        file->changed = nextTime++;
    }
}

void MemoryFileSystem::remove(const std::string& name) {
    files.erase(name);
}

std::vector<std::string> MemoryFileSystem::entries(const std::string& directory) const {
    std::vector<std::string> names;
    for (const auto& [name, file] : files) {
        const SplitName parts = split(name);
        if (parts.directory == directory) {
            names.push_back(parts.entry);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

void MemoryFileSystem::failRead(const std::string& name, int read) {
    failingReads[name] = read;
}

int MemoryFileSystem::readsOf(const std::string& name) const {
    const auto found = reads.find(name);
    return found == reads.end() ? 0 : found->second;
}

std::uint64_t MemoryFileSystem::bytesReadOf(const std::string& name) const {
    const auto found = delivered.find(name);
    return found == delivered.end() ? 0 : found->second;
}

void MemoryFileSystem::holdLock(const std::string& name, std::optional<Clock::time_point> freedAt) {
    heldLocks[name] = freedAt;
}

void MemoryFileSystem::change(const std::string& name, const Change& change) {
    const std::shared_ptr<File> file = fileAt(name);
    if (!file) {
        return;
    }
    switch (change.kind) {
        case ChangeKind::rewritten:
            file->bytes = change.content;
            file->modified = file->changed = nextTime++;
            break;
        case ChangeKind::touched:
            file->changed = nextTime++;
            break;
        case ChangeKind::replaced:
            files[name] = newFile(Kind::regular, change.content, file->mode);
            break;
    }
}

void MemoryFileSystem::changeAfterIdentityQuery(const std::string& name, int query, Change change) {
    pendingChanges.push_back({name, std::move(change), query, std::string()});
}

void MemoryFileSystem::changeBeforeOperation(const std::string& name, const std::string& operation,
                                             Change change) {
    pendingChanges.push_back({name, std::move(change), 0, operation});
}

MemoryFileSystem::Handle MemoryFileSystem::openHandle(const std::shared_ptr<File>& file,
                                                      const std::string& name) {
    const Handle handle = nextHandle++;
    handles[handle] = {file, name};
    return handle;
}

MemoryFileSystem::OpenFile* MemoryFileSystem::handleOf(Handle file) {
    const auto found = handles.find(file);
    return found == handles.end() ? nullptr : &found->second;
}

// --- InputFiles.

std::optional<FoundFile> MemoryFileSystem::findFile(const std::string& name) {
    const SplitName parts = split(name);
    if (!parts.directory.empty() && entries(parts.directory).empty()) {
        errno = ENOENT;
        return std::nullopt;  // no such directory
    }
    auto held = std::make_shared<const HeldDirectory>(-1, parts.directory);
    return FoundFile{std::move(held), parts.entry, parts.directory};
}

InputFiles::Opened MemoryFileSystem::openForReading(const std::string& name) {
    Opened opened;
    const std::shared_ptr<File> file = fileAt(name);
    if (!file) {
        errno = ENOENT;
        return opened;
    }
    if (file->kind != Kind::regular) {
        opened.opening = FileOpening::notRegularFile;
        return opened;
    }
    opened.handle = openHandle(file, name);
    opened.opening = FileOpening::opened;
    opened.size = file->bytes.size();
    return opened;
}

InputFiles::Opened MemoryFileSystem::open(const std::string& name) {
    return openForReading(name);
}

InputFiles::Opened MemoryFileSystem::open(const FoundFile& found) {
    return openForReading(nameOf(*found.directory, found.entry));
}

bool MemoryFileSystem::entryIsOpenFile(const FoundFile& found, Handle file) {
    const OpenFile* open = handleOf(file);
    return open != nullptr && open->file == fileAt(nameOf(*found.directory, found.entry));
}

FoundFile MemoryFileSystem::settleLocation(const FoundFile& found, Handle) {
    return found;
}

std::optional<std::size_t> MemoryFileSystem::readAt(Handle file, std::uint64_t offset,
                                                    void* destination, std::size_t count) {
    const OpenFile* open = handleOf(file);
    if (open == nullptr) {
        errno = EBADF;
        return std::nullopt;
    }
    const int read = ++reads[open->name];
    const auto failingRead = failingReads.find(open->name);
    if (failingRead != failingReads.end() && failingRead->second == read) {
        failedRead = true;
        errno = EIO;
        return std::nullopt;
    }
    const Bytes& bytes = open->file->bytes;
    if (offset >= bytes.size()) {
        return std::size_t{0};
    }
    std::size_t got = std::min<std::size_t>(count, static_cast<std::size_t>(bytes.size() - offset));
    if (readLimit > 0) {
        got = std::min(got, readLimit);
    }
    if (got > 0) {
        std::memcpy(destination, bytes.data() + offset, got);
    }
    delivered[open->name] += got;
    return got;
}

void MemoryFileSystem::close(Handle file) {
    handles.erase(file);
}

// --- SaveFileSystem.

void MemoryFileSystem::restartSaving(int failingOperation) {
    failing = failingOperation;
    counted.clear();
    scripts.clear();
    calls.clear();
    writebackRanges.clear();
    removalsFail = false;
}

bool MemoryFileSystem::fails(const char* operation) {
    for (auto change = pendingChanges.begin(); change != pendingChanges.end();) {
        if (change->operation == operation) {
            const PendingChange due = *change;
            change = pendingChanges.erase(change);
            this->change(due.name, due.change);
        } else {
            ++change;
        }
    }
    counted.emplace_back(operation);
    if (static_cast<int>(counted.size()) != failing) {
        return false;
    }
    errno = EIO;
    return true;
}

SaveFileSystem::Handle MemoryFileSystem::openExisting(const HeldDirectory& directory,
                                                      const std::string& entry) {
    const std::shared_ptr<File> file = fileAt(nameOf(directory, entry));
    if (!file) {
        errno = ENOENT;
        return noFile;
    }
    return openHandle(file, nameOf(directory, entry));
}

void MemoryFileSystem::closeExisting(Handle file) {
    handles.erase(file);
}

bool MemoryFileSystem::mayWrite(const HeldDirectory& directory, const std::string& entry) {
    const std::shared_ptr<File> file = fileAt(nameOf(directory, entry));
    return file && (file->mode & 0200) != 0;
}

bool MemoryFileSystem::appendOnly(const HeldDirectory&) {
    return false;
}

bool MemoryFileSystem::mayReplace(const HeldDirectory& directory, const std::string& entry) {
    return unreplaceable.empty() || nameOf(directory, entry) != unreplaceable;
}

SaveFileSystem::Handle MemoryFileSystem::createExclusive(const HeldDirectory& directory,
                                                         const std::string& entry,
                                                         unsigned permissions) {
    if (fails("create")) {
        return noFile;
    }
    const std::string name = nameOf(directory, entry);
    if (exists(name)) {
        errno = EEXIST;
        return noFile;
    }
    const std::shared_ptr<File> file = newFile(Kind::regular, {}, permissions & ~newFileMask);
    files[name] = file;
    return openHandle(file, name);
}

bool MemoryFileSystem::copyAttributes(Handle from, Handle to) {
    const OpenFile* source = handleOf(from);
    const OpenFile* target = handleOf(to);
    if (source == nullptr || target == nullptr) {
        errno = EBADF;
        return false;
    }
    target->file->mode = source->file->mode;
    return true;
}

long long MemoryFileSystem::writeSomeGathered(Handle file, const Piece* pieces, std::size_t count) {
    std::vector<std::size_t> sizes;
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        sizes.push_back(pieces[i].size);
        total += pieces[i].size;
    }
    calls.push_back(std::move(sizes));
    if (count > pieceLimit()) {
        errno = EINVAL;  // as writev answers
        return -1;
    }
    if (fails("write")) {
        // The disk filled up half-way through this write.
        writeFirst(file, pieces, count, total / 2);
        errno = EIO;
        return -1;
    }
    const auto script = scripts.find(static_cast<int>(calls.size()));
    if (script == scripts.end()) {
        return writeFirst(file, pieces, count, total);
    }
    const long long step = writeFirst(file, pieces, count, script->second.bytes);
    if (script->second.error != 0) {
        errno = script->second.error;
        return -1;
    }
    return step;
}

long long MemoryFileSystem::writeFirst(Handle file, const Piece* pieces, std::size_t count,
                                       std::size_t most) {
    OpenFile* open = handleOf(file);
    if (open == nullptr) {
        errno = EBADF;
        return -1;
    }
    Bytes& bytes = open->file->bytes;
    std::size_t left = most;
    for (std::size_t i = 0; i < count && left > 0; ++i) {
        const std::size_t part = std::min(pieces[i].size, left);
        const auto* data = static_cast<const std::uint8_t*>(pieces[i].data);
        bytes.insert(bytes.end(), data, data + part);
        left -= part;
    }
    open->file->modified = open->file->changed = nextTime++;
    return static_cast<long long>(most - left);
}

std::size_t MemoryFileSystem::pieceLimit() {
    return ownPieceLimit > 0 ? ownPieceLimit : systemFileSystem().pieceLimit();
}

bool MemoryFileSystem::gathersInPlace() {
    return systemFileSystem().gathersInPlace();
}

void MemoryFileSystem::startWriteback(Handle, std::uint64_t offset, std::uint64_t length) {
    writebackRanges.emplace_back(offset, length);
}

bool MemoryFileSystem::syncFile(Handle file) {
    return !fails("sync") && handleOf(file) != nullptr;
}

bool MemoryFileSystem::closeFile(Handle file) {
    const bool open = handleOf(file) != nullptr;
    handles.erase(file);
    if (fails("close")) {
        return false;
    }
    return open;
}

bool MemoryFileSystem::replaceFile(const HeldDirectory& directory, const std::string& from,
                                   const std::string& to) {
    if (fails("rename")) {
        return false;
    }
    const std::shared_ptr<File> file = fileAt(nameOf(directory, from));
    if (!file) {
        errno = ENOENT;
        return false;
    }
    files.erase(nameOf(directory, from));
    files[nameOf(directory, to)] = file;
    return true;
}

bool MemoryFileSystem::removeFile(const HeldDirectory& directory, const std::string& entry) {
    if (removalsFail) {
        errno = EPERM;
        return false;
    }
    const std::shared_ptr<File> file = fileAt(nameOf(directory, entry));
    if (!file) {
        errno = ENOENT;
        return false;
    }
    if (file->kind == Kind::directory) {
        errno = EISDIR;
        return false;
    }
    files.erase(nameOf(directory, entry));
    return true;
}

std::vector<std::string> MemoryFileSystem::entryNames(const HeldDirectory& directory) {
    return entries(directory.path());
}

void MemoryFileSystem::syncDirectory(const HeldDirectory&) {}

std::size_t MemoryFileSystem::nameLimit(const HeldDirectory&) {
    return longestName;
}

// --- FileLocking.

LockResult MemoryFileSystem::tryLock(const std::string& name) {
    ++tries;
    if (locksUnavailable) {
        return LockResult::unavailable;
    }
    const auto held = heldLocks.find(name);
    if (held != heldLocks.end()) {
        if (!held->second || clock < *held->second) {
            return LockResult::busy;
        }
        heldLocks.erase(held);  // the other run has ended
    }
    ownLock = name;
    return LockResult::locked;
}

LockResult MemoryFileSystem::tryLockName(const std::string& name) {
    ownLock.clear();
    return tryLock(name);
}

LockResult MemoryFileSystem::tryLockFile(InputFiles::Handle file) {
    const OpenFile* open = handleOf(file);
    if (open == nullptr) {
        return LockResult::unavailable;
    }
    return tryLock(open->name);
}

std::optional<FileIdentity> MemoryFileSystem::identityOfFile(const std::string& name,
                                                             const std::shared_ptr<File>& file) {
    std::optional<FileIdentity> identity;
    if (file) {
        identity = FileIdentity{1, file->id, file->bytes.size(), file->modified, file->changed};
    }
    const int query = ++identityQueries[name];
    for (auto change = pendingChanges.begin(); change != pendingChanges.end();) {
        if (change->operation.empty() && change->name == name && change->query == query) {
            const PendingChange due = *change;
            change = pendingChanges.erase(change);
            this->change(due.name, due.change);
        } else {
            ++change;
        }
    }
    return identity;
}

std::optional<FileIdentity> MemoryFileSystem::identityOf(InputFiles::Handle file) {
    const OpenFile* open = handleOf(file);
    if (open == nullptr) {
        errno = EBADF;
        return std::nullopt;
    }
    return identityOfFile(open->name, open->file);
}

std::optional<FileIdentity> MemoryFileSystem::identityOf(const FoundFile& found) {
    const std::string name = nameOf(*found.directory, found.entry);
    return identityOfFile(name, fileAt(name));
}
