/*
 * Keeps a whole file system in memory, so that code which loads, saves and locks files can run in
 * a test without a disk. One table maps normalised names to shared file objects, and a directory
 * exists either by an entry of its own or because some name lies below it. Handles share the file
 * object rather than the name, so an open file outlives the removal or replacement of its entry.
 * Methods such as put, change and holdLock set the scene or play another program, while the
 * interface methods further down serve the code under test. Counters give out ids and time stamps,
 * so a changed or exchanged file shows without a real clock.
 */
#include "support/memory_file_system.h"

#include "platform/path_parts.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>

namespace {

// Octal permission bits taken away from each file that createExclusive makes: 0666 becomes 0644,
// while 0600 stays as it is.
constexpr unsigned newFileMask = 022;
// Both followed and findFile go through 40 links and fail if a 41st is met, which also ends a
// circle of links.
constexpr int mostLinks = 40;

// Nothing is put between the two, so the directory's path must be empty or end with a slash.
std::string nameOf(const HeldDirectory& directory, const std::string& entry) {
    return directory.path() + entry;
}

}  // namespace

// Works on the text alone, without looking at links or at what exists. "a//b/../c/" becomes
// "a/c/". A closing slash is kept, so "d" and "d/" remain different keys.
std::string MemoryFileSystem::normal(const std::string& name) {
    const bool absolute = !name.empty() && name.front() == '/';
    const bool directory = !name.empty() && name.back() == '/';
    std::vector<std::string> parts;
    std::size_t at = 0;
    // The last part has no slash after it, so its end is the name's size; the next start is then
    // one past the size and ends the loop.
    while (at <= name.size()) {
        const std::size_t end = std::min(name.find('/', at), name.size());
        const std::string part = name.substr(at, end - at);
        if (part == "..") {
            // A leading ".." of a relative name has nothing to cancel and is kept, so "../../x"
            // stays whole. Above the root it is dropped: "/../x" becomes "/x".
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(part);
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        result += (i > 0 ? "/" : "") + parts[i];
    }
    // Without parts there is nothing to close: "/" already has its slash, and "./" becomes the
    // empty name instead of turning into the root.
    if (directory && !parts.empty()) {
        result += '/';
    }
    return result;
}

// Makes the object without naming it; the caller enters it in the table. The fresh id is what
// tells a replacement from the same file rewritten.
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

// Looks up the entry itself: a link comes back as a link, not as its target. Null means that no
// entry has this name.
std::shared_ptr<MemoryFileSystem::File> MemoryFileSystem::fileAt(const std::string& name) const {
    const auto found = files.find(normal(name));
    return found == files.end() ? nullptr : found->second;
}

// Judges whether an entry could stand at this name, not whether one does. A relative name without
// a directory part needs no directory entry.
MemoryFileSystem::Place MemoryFileSystem::placeOf(const std::string& name) const {
    const PathParts parts = splitPath(normal(name), "/");
    // Tests each directory on the way down, for "a/b/c" first "a" and then "a/b". A link there
    // counts as a file too, since links are followed in the last part of a name only.
    for (std::size_t cut = parts.directory.find('/'); cut != std::string::npos;
         cut = parts.directory.find('/', cut + 1)) {
        const std::shared_ptr<File> step = fileAt(parts.directory.substr(0, cut));
        if (step && step->kind != Kind::directory) {
            return Place::belowAFile;
        }
    }
    // The directory part ends with a slash, which is cut off to find the directory's own entry.
    // Without such an entry, one longer name that begins with the directory part is proof enough.
    if (!parts.directory.empty()) {
        const std::shared_ptr<File> self =
            fileAt(parts.directory.substr(0, parts.directory.size() - 1));
        const bool hasEntries = std::any_of(files.begin(), files.end(), [&](const auto& file) {
            return file.first.size() > parts.directory.size() &&
                   file.first.compare(0, parts.directory.size(), parts.directory) == 0;
        });
        if (!hasEntries && !(self && self->kind == Kind::directory)) {
            return Place::noDirectory;
        }
    }
    return parts.entry.size() > longestName ? Place::nameTooLong : Place::fine;
}

// A directory that is missing looks like a missing file; a file in the way or an overlong name
// does not.
SaveFileSystem::Failure MemoryFileSystem::failureOf(Place place) {
    return place == Place::noDirectory ? Failure::noSuchFile : Failure::other;
}

// Gives the name at the end of the links, which need not exist: a dangling link yields its missing
// target, so callers still look the file up. `failure` may be null and is written only when
// nothing is returned.
std::optional<std::string> MemoryFileSystem::followed(const std::string& name,
                                                      Failure* failure) const {
    std::string current = normal(name);
    for (int links = 0; links <= mostLinks; ++links) {
        if (const Place place = placeOf(current); place != Place::fine) {
            if (failure != nullptr) {
                *failure = failureOf(place);
            }
            return std::nullopt;
        }
        const std::shared_ptr<File> file = fileAt(current);
        if (!file || file->kind != Kind::link) {
            return current;
        }
        const std::string target(file->bytes.begin(), file->bytes.end());
        // A relative target counts from the link's own directory: "a/l" pointing to "../b" leads
        // to "a/../b", which is "b".
        current = normal(!target.empty() && target.front() == '/'
                             ? target
                             : splitPath(current, "/").directory + target);
    }
    if (failure != nullptr) {
        *failure = Failure::other;  // more links than the system follows
    }
    return std::nullopt;
}

// Puts a new object under the name even if one is there, so handles opened earlier keep reading
// the old content.
void MemoryFileSystem::put(const std::string& name, const Bytes& bytes, unsigned mode) {
    files[normal(name)] = newFile(Kind::regular, bytes, mode);
}

void MemoryFileSystem::put(const std::string& name, const std::string& text, unsigned mode) {
    put(name, Bytes(text.begin(), text.end()), mode);
}

// Stores just the size; readAt works out the bytes when asked, so a huge file costs no memory.
// Size 0 is the mark of an ordinary file and gives an empty one.
void MemoryFileSystem::putGenerated(const std::string& name, std::uint64_t size) {
    const std::shared_ptr<File> file = newFile(Kind::regular, {}, 0644);
    file->generatedSize = size;
    files[normal(name)] = file;
}

void MemoryFileSystem::putSpecial(const std::string& name, Kind kind) {
    files[normal(name)] = newFile(kind, {}, kind == Kind::directory ? 0755 : 0644);
}

// The target is kept as written, as the file's bytes, and is resolved when the link is followed.
// It need not exist.
void MemoryFileSystem::putLink(const std::string& name, const std::string& target) {
    files[normal(name)] = newFile(Kind::link, Bytes(target.begin(), target.end()), 0777);
}

// Both names share one object, so content, mode and id stay common to them. The change time moves
// because the file has gained a name. If `existing` is missing, nothing happens.
void MemoryFileSystem::putHardLink(const std::string& existing, const std::string& name) {
    if (const std::shared_ptr<File> file = fileAt(existing)) {
        files[normal(name)] = file;
        file->changed = nextTime++;
    }
}

// The name must be spelt as the held directory's path is, closing slash included, or appendOnly
// will not find it.
void MemoryFileSystem::makeAppendOnly(const std::string& directory) {
    appendOnlyDirectories[normal(directory)] = true;
}

// True for a dangling link as well, because the link's own entry counts.
bool MemoryFileSystem::exists(const std::string& name) const {
    return fileAt(name) != nullptr;
}

std::optional<MemoryFileSystem::Kind> MemoryFileSystem::kind(const std::string& name) const {
    const std::shared_ptr<File> file = fileAt(name);
    return file ? std::optional<Kind>(file->kind) : std::nullopt;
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
    files.erase(normal(name));
}

// Lists direct entries only: for "d/" the name "d/a" gives "a", while "d/e/f" belongs to "d/e/".
// The directory needs its closing slash to match.
std::vector<std::string> MemoryFileSystem::entries(const std::string& directory) const {
    const std::string wanted = normal(directory);
    std::vector<std::string> names;
    for (const auto& [name, file] : files) {
        const PathParts parts = splitPath(name, "/");
        if (parts.directory == wanted) {
            names.push_back(parts.entry);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Plays a lock held by another program. The key is formed as in lockFor, so that locks by name
// meet; the file object serves locks on open files. If the file is missing the object is null,
// which equals no open file.
void MemoryFileSystem::holdLock(const std::string& name) {
    const std::optional<std::string> target = followed(name);
    locks->others[windows && target ? *target : normal(name)] = target ? fileAt(*target) : nullptr;
}

// Plays another program that alters a file between two steps of the code under test.
void MemoryFileSystem::change(const std::string& name, const Change& change) {
    const std::shared_ptr<File> file = fileAt(name);
    if (!file) {
        return;
    }
    switch (change.kind) {
        // Same object and id with new content, so open handles see the change.
        case ChangeKind::rewritten:
            file->bytes = change.content;
            file->modified = file->changed = nextTime++;
            break;
        // Only the change time moves; content and modification time stay.
        case ChangeKind::touched:
            file->changed = nextTime++;
            break;
        // A new object with a new id takes the name and the old mode, while open handles stay with
        // the old file.
        case ChangeKind::replaced:
            files[normal(name)] = newFile(Kind::regular, change.content, file->mode);
            break;
    }
}

// Numbers only go up, so a closed handle does not come to mean a file opened later.
MemoryFileSystem::Handle MemoryFileSystem::openHandle(const std::shared_ptr<File>& file) {
    const Handle handle = nextHandle++;
    handles[handle] = {file};
    return handle;
}

// Null for a handle that is closed or was not given out here; callers turn that into their own
// kind of failure.
MemoryFileSystem::OpenFile* MemoryFileSystem::handleOf(Handle file) {
    const auto found = handles.find(file);
    return found == handles.end() ? nullptr : &found->second;
}

// --- InputFiles.

std::optional<FoundFile> MemoryFileSystem::findFile(const std::string& name) {
    // Follows the links of the last part one at a time and keeps two spellings of the directory:
    // `path`, normalised for look-ups, and `shown`, as the name and the links wrote it.
    const PathParts parts = splitPath(name, "/");
    if (windows) {
        // The name split alone; the opening tells the rest.
        auto held = std::make_shared<const HeldDirectory>(-1, normal(parts.directory));
        return FoundFile{std::move(held), parts.entry, parts.directory};
    }
    std::string path = normal(parts.directory);
    std::string shown = parts.directory;
    std::string entry = parts.entry;
    // placeOf judges the directory part of a name, so a one-letter entry is added to test the
    // directory alone.
    if (const Place place = placeOf(path + "x"); place != Place::fine) {
        if (place != Place::nameTooLong) {
            return std::nullopt;  // the directory cannot be held
        }
    }
    for (int links = 0;; ++links) {
        // A missing entry ends the search with success, so the caller gets the place where the
        // file would be.
        const std::shared_ptr<File> file = entry.empty() ? nullptr : fileAt(path + entry);
        if (!file || file->kind != Kind::link) {
            break;
        }
        if (links == mostLinks) {
            return std::nullopt;
        }
        const std::string target(file->bytes.begin(), file->bytes.end());
        const PathParts next = splitPath(target, "/");
        // A target without a directory part stays where the link is, and only the entry changes.
        // From "g/", the target "s/f" moves both spellings to "g/s/", whereas an absolute target
        // replaces them.
        if (!next.directory.empty()) {
            const bool absolute = next.directory.front() == '/';
            const std::string moved = normal(absolute ? next.directory : path + next.directory);
            if (placeOf(moved + "x") != Place::fine) {
                return std::nullopt;
            }
            path = moved;
            shown = absolute ? next.directory : shown + next.directory;
        }
        entry = next.entry;
    }
    auto held = std::make_shared<const HeldDirectory>(-1, path);
    return FoundFile{std::move(held), entry, shown};
}

// Follows links to the end. A name that leads nowhere returns the opening as it was constructed;
// something other than a regular file gets its own outcome and no handle.
InputFiles::Opening MemoryFileSystem::open(const std::string& name) {
    InputFiles::Opening opened;
    const std::optional<std::string> target = followed(name);
    if (!target) {
        return opened;
    }
    const std::shared_ptr<File> file = fileAt(*target);
    if (!file) {
        return opened;
    }
    if (file->kind != Kind::regular) {
        opened.outcome = OpeningOutcome::notRegularFile;
        return opened;
    }
    opened.handle = openHandle(file);
    opened.outcome = OpeningOutcome::opened;
    opened.size = file->generatedSize > 0 ? file->generatedSize : file->bytes.size();
    return opened;
}

InputFiles::EntryOpening MemoryFileSystem::open(const FoundFile& found) {
    EntryOpening opened;
    // Fills the base part of the result through the opening by name; the fields for the entry are
    // set only if that gave a handle.
    static_cast<InputFiles::Opening&>(opened) = open(nameOf(*found.directory, found.entry));
    if (const OpenFile* file = handleOf(opened.handle)) {
        if (windows) {
            // The open file's own path: where the links lead.
            const PathParts target =
                splitPath(followed(nameOf(*found.directory, found.entry)).value_or(""), "/");
            opened.entryIsFile = true;
            opened.location = FoundFile{std::make_shared<const HeldDirectory>(-1, target.directory),
                                        target.entry, found.shownDirectory};
            return opened;
        }
        // Compares objects, and fileAt follows no link, so this is false if the entry has itself
        // become a link since it was found.
        opened.entryIsFile = file->file == fileAt(nameOf(*found.directory, found.entry));
        opened.location = found;
    }
    return opened;
}

// Describes the file at the end of the links, without needing a handle.
std::optional<FileIdentity> MemoryFileSystem::identityWithoutReading(const std::string& name) {
    const std::optional<std::string> target = followed(name);
    const std::shared_ptr<File> file = target ? fileAt(*target) : nullptr;
    if (!file) {
        return std::nullopt;
    }
    return identityFromFile(*file);
}

// Goes by the handle, so it still describes the opened file after its name was given to another.
// Comparing it with identityOfEntry shows such an exchange.
std::optional<FileIdentity> MemoryFileSystem::identityOfOpenFile(Handle file) {
    const OpenFile* open = handleOf(file);
    if (open == nullptr) {
        return std::nullopt;
    }
    return identityFromFile(*open->file);
}

// Describes what stands at the entry now; a link is described itself, not its target.
std::optional<FileIdentity> MemoryFileSystem::identityOfEntry(const FoundFile& found) {
    const std::shared_ptr<File> file = fileAt(nameOf(*found.directory, found.entry));
    if (!file) {
        return std::nullopt;
    }
    return identityFromFile(*file);
}

// Returns no value for a bad handle, 0 at or past the end, and a short count near it: 5 bytes
// asked at offset 8 of a 10-byte file give 2.
std::optional<std::size_t> MemoryFileSystem::readAt(Handle file, std::uint64_t offset,
                                                    void* destination, std::size_t count) {
    const OpenFile* open = handleOf(file);
    if (open == nullptr) {
        return std::nullopt;
    }
    if (open->file->generatedSize > 0) {
        const std::uint64_t size = open->file->generatedSize;
        // Must come before the subtraction below, which would wrap round for an offset past the
        // end.
        if (offset >= size) {
            return std::size_t{0};
        }
        const std::size_t got =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, size - offset));
        auto* out = static_cast<std::uint8_t*>(destination);
        for (std::size_t i = 0; i < got; ++i) {
            // Each byte depends on its place in the file alone, so reads in any order or size
            // agree.
            out[i] = generatedByte(offset + i);
        }
        return got;
    }
    const Bytes& bytes = open->file->bytes;
    if (offset >= bytes.size()) {
        return std::size_t{0};
    }
    const std::size_t got =
        std::min<std::size_t>(count, static_cast<std::size_t>(bytes.size() - offset));
    // memcpy must not be given a null pointer even for no bytes, and a caller asking for none may
    // pass one.
    if (got > 0) {
        std::memcpy(destination, bytes.data() + offset, got);
    }
    return got;
}

void MemoryFileSystem::close(Handle file) {
    handles.erase(file);
}

// --- SaveFileSystem.

SaveFileSystem::Opening MemoryFileSystem::openExisting(const HeldDirectory& directory,
                                                       const std::string& entry) {
    Failure failure = Failure::other;
    const std::optional<std::string> target = followed(nameOf(directory, entry), &failure);
    if (!target) {
        // Windows, which holds no directory, tells a folder that is not there from a missing
        // entry.
        const bool noFolder = placeOf(normal(nameOf(directory, entry))) == Place::noDirectory;
        // Looks at the entry's own folder only. On Windows a link into a missing folder therefore
        // still reports noSuchFile.
        return {noFile, windows && noFolder ? Failure::other : failure};
    }
    const std::shared_ptr<File> file = fileAt(*target);
    if (!file) {
        return {noFile, Failure::noSuchFile};
    }
    return {openHandle(file), Failure::none};
}

void MemoryFileSystem::closeExisting(Handle file) {
    handles.erase(file);
}

// Goes by the owner's write bit of the file that the links lead to; a missing file may not be
// written.
bool MemoryFileSystem::mayWrite(const HeldDirectory& directory, const std::string& entry) {
    const std::optional<std::string> target = followed(nameOf(directory, entry));
    const std::shared_ptr<File> file = target ? fileAt(*target) : nullptr;
    return file && (file->mode & 0200) != 0;
}

bool MemoryFileSystem::appendOnly(const HeldDirectory& directory) {
    return appendOnlyDirectories.count(normal(directory.path())) > 0;
}

// At most one name is barred, and an empty one bars nothing. It is compared as it stands, so it
// must already be in normal form.
bool MemoryFileSystem::mayReplace(const HeldDirectory& directory, const std::string& entry) {
    return unreplaceable.empty() || normal(nameOf(directory, entry)) != unreplaceable;
}

SaveFileSystem::Opening MemoryFileSystem::createExclusive(const HeldDirectory& directory,
                                                          const std::string& entry,
                                                          unsigned permissions) {
    const std::string name = normal(nameOf(directory, entry));
    if (const Place place = placeOf(name); place != Place::fine) {
        return {noFile, failureOf(place)};
    }
    // Any entry takes the name, even a dangling link: links are not followed here, so nothing is
    // created at their far end.
    if (exists(name)) {
        return {noFile, Failure::nameTaken};
    }
    const std::shared_ptr<File> file = newFile(Kind::regular, {}, permissions & ~newFileMask);
    files[name] = file;
    return {openHandle(file), Failure::none};
}

// Carries over the mode alone, the one attribute kept here besides times and id.
bool MemoryFileSystem::copyAttributes(Handle from, Handle to) {
    const OpenFile* source = handleOf(from);
    const OpenFile* target = handleOf(to);
    if (source == nullptr || target == nullptr) {
        return false;
    }
    target->file->mode = source->file->mode;
    return true;
}

// Appends at the file's end, since a handle has no position, and takes all the pieces in one call.
// Too many pieces or a bad handle write nothing.
SaveFileSystem::Written MemoryFileSystem::writeSomeGathered(Handle file, const Piece* pieces,
                                                            std::size_t count) {
    OpenFile* open = handleOf(file);
    if (count > pieceLimit() || open == nullptr) {
        return {0, Failure::other};  // as writev refuses them
    }
    Bytes& bytes = open->file->bytes;
    std::size_t written = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto* data = static_cast<const std::uint8_t*>(pieces[i].data);
        bytes.insert(bytes.end(), data, data + pieces[i].size);
        written += pieces[i].size;
    }
    open->file->modified = open->file->changed = nextTime++;
    return {written, Failure::none};
}

// Memory has nothing to flush, so this only tells whether the handle is open.
bool MemoryFileSystem::syncFile(Handle file) {
    return handleOf(file) != nullptr;
}

// Reports false for a second closing of the same handle, unlike close, which ignores it.
bool MemoryFileSystem::closeFile(Handle file) {
    return handles.erase(file) > 0;
}

// Moves the object with its id, mode and times to the new name; a file that was there lives on in
// its open handles. A link is moved itself. Each check comes before the first change, so a refusal
// leaves the table as it was.
bool MemoryFileSystem::replaceFile(const HeldDirectory& directory, const std::string& from,
                                   const std::string& to) {
    const std::string source = normal(nameOf(directory, from));
    const std::string target = normal(nameOf(directory, to));
    for (const std::string& name : {source, target}) {
        if (placeOf(name) != Place::fine) {
            return false;
        }
    }
    const std::shared_ptr<File> file = fileAt(source);
    if (!file || appendOnly(directory)) {
        return false;
    }
    const std::shared_ptr<File> replaced = fileAt(target);
    // A file may not take the place of a directory, as with rename on POSIX.
    if (replaced && replaced->kind == Kind::directory && file->kind != Kind::directory) {
        return false;
    }
    // Renaming a file to itself succeeds and leaves the entry alone.
    if (source != target) {
        files.erase(source);
        files[target] = file;
    }
    return true;
}

// Removes the name only: other hard links and open handles keep the file. A link goes, not its
// target.
bool MemoryFileSystem::removeFile(const HeldDirectory& directory, const std::string& entry) {
    const std::string name = normal(nameOf(directory, entry));
    const std::shared_ptr<File> file = placeOf(name) == Place::fine ? fileAt(name) : nullptr;
    if (!file || file->kind == Kind::directory || appendOnly(directory)) {
        return false;
    }
    files.erase(name);
    return true;
}

std::vector<std::string> MemoryFileSystem::entryNames(const HeldDirectory& directory) {
    std::vector<std::string> names = {".", ".."};  // as the system lists a directory
    for (std::string& entry : entries(directory.path())) {
        names.push_back(std::move(entry));
    }
    return names;
}

// Only notes the name; nothing is created or checked.
void MemoryFileSystem::setPendingFile(const HeldDirectory& directory, const std::string& entry) {
    pending = normal(nameOf(directory, entry));
}

// --- FileLocking.

// A lock of this run's: tried through the file system, given up in the table that it shares with
// it, which may be gone.
class MemoryFileSystem::Lock final : public FileLock {
  public:
    // The table is held weakly, so a lock may be destroyed after the file system. The two attempts
    // below use the reference and need the file system alive.
    Lock(MemoryFileSystem& files, std::string name)
        : files(files), table(files.locks), name(std::move(name)) {}
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    // Gives up whichever kind of lock was taken; erasing one that was not does nothing.
    ~Lock() override {
        if (const std::shared_ptr<Locks> held = table.lock()) {
            held->onFiles.erase(this);
            held->byNames.erase(this);
        }
    }

    // Serves locks that go by name, where the lock must be had before the file is opened. In the
    // other mode it reports unavailable and leaves the work to tryOnOpenFile.
    LockResult tryBeforeOpening() override {
        Locks& held = *files.locks;
        if (!held.byName) {
            return LockResult::unavailable;
        }
        const bool taken =
            held.others.count(name) > 0 ||
            std::any_of(held.byNames.begin(), held.byNames.end(), [&](const auto& lock) {
                // This lock's own entry is passed over, so trying again while holding it succeeds.
                return lock.first != this && lock.second == name;
            });
        if (taken) {
            return LockResult::busy;
        }
        held.byNames[this] = name;
        return LockResult::locked;
    }

    LockResult tryOnOpenFile(InputFiles::Handle file) override {
        Locks& held = *files.locks;
        // With locks by name nothing new is taken here: the answer is whether tryBeforeOpening
        // succeeded.
        if (held.byName) {
            return held.byNames.count(this) > 0 ? LockResult::locked : LockResult::unavailable;
        }
        const OpenFile* open = files.handleOf(file);
        if (open == nullptr) {
            return LockResult::unavailable;
        }
        // Compares file objects, not names: two hard links to one file collide, while a file that
        // has replaced a locked one is free.
        const auto same = [&](const auto& lock) { return lock.second == open->file; };
        const bool taken =
            std::any_of(held.others.begin(), held.others.end(), same) ||
            std::any_of(held.onFiles.begin(), held.onFiles.end(),
                        [&](const auto& lock) { return lock.first != this && same(lock); });
        if (taken) {
            return LockResult::busy;
        }
        held.onFiles[this] = open->file;
        return LockResult::locked;
    }

  private:
    MemoryFileSystem& files;
    std::weak_ptr<Locks> table;
    std::string name;
};

// The name is settled now, so a link changed later does not move the lock. If the links lead
// nowhere, the given name serves.
std::unique_ptr<FileLock> MemoryFileSystem::lockFor(const std::string& name) {
    // Windows' lock goes by the file's final path.
    return std::make_unique<Lock>(*this,
                                  windows ? followed(name).value_or(normal(name)) : normal(name));
}

// The first value is the same for every file, so the id alone tells two files apart; size and
// times show a change within one.
FileIdentity MemoryFileSystem::identityFromFile(const File& file) {
    return {1, file.id, file.bytes.size(), file.modified, file.changed};
}

// Really waits, so a test that runs into pauses takes that long.
void MemoryFileSystem::pause(std::chrono::milliseconds length) {
    std::this_thread::sleep_for(length);
}
