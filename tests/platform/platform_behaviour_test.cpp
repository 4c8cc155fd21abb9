// What the platform's calls do, as one table run twice: on the file system in memory that the
// in-process tests use, and on the system's own platform in a scratch directory. Each row does
// a few calls and tells what can be seen afterwards (the results of the calls, the reasons that
// an opening or a write gives, the files' contents and names, identities, locks), and both
// must show the same, so that the tests that run on the file system in memory say something of
// the system. The file system in memory plays a POSIX system, and for the rows of Windows'
// own behaviour it plays Windows as far as its settings go (the lock by name, before opening;
// links as Windows opens them);
// a row of one system's behaviour runs on that system's platform alone, and says why the other
// system's differs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/platform.h"
#include "support/case_name.h"
#include "support/memory_file_system.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32

bool isLinkOnDisk(const std::string& name) {
    const DWORD attributes = GetFileAttributesW(fs::path(name).wstring().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A symbolic link to a file, as Windows makes one: without the privilege that it once needed
// where the system allows that (developer mode), else with it. False when neither is granted,
// or when the call claims a link that is not there (Wine 8 makes none).
bool makeLink(const std::string& target, const std::string& name) {
    const std::wstring to = fs::path(target).make_preferred().wstring();
    const std::wstring link = fs::path(name).make_preferred().wstring();
    const bool made = CreateSymbolicLinkW(link.c_str(), to.c_str(),
                                          SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0 ||
                      CreateSymbolicLinkW(link.c_str(), to.c_str(), 0) != 0;
    return made && isLinkOnDisk(name);
}

#else

bool makeLink(const std::string& target, const std::string& name) {
    std::error_code error;
    fs::create_symlink(target, name, error);
    return !error;
}

bool isLinkOnDisk(const std::string& name) {
    std::error_code error;
    return fs::is_symlink(fs::symlink_status(name, error));
}

#endif

// A directory under test and the platform that works in it.
class Place {
  public:
    virtual ~Place() = default;
    virtual Platform platform() = 0;
    // The name by which the platform is asked for `entry` of the directory.
    virtual std::string name(const std::string& entry) const = 0;
    virtual void put(const std::string& entry, const std::string& text, unsigned mode = 0644) = 0;
    virtual void putDirectory(const std::string& entry) = 0;
    // An empty directory goes.
    virtual void removeDirectory(const std::string& entry) = 0;
    virtual void putLink(const std::string& entry, const std::string& target) = 0;
    virtual void putHardLink(const std::string& existing, const std::string& entry) = 0;
    // Gives the entry to the user of that number, in the group of that number, with `mode`.
    virtual void giveTo(const std::string& entry, unsigned user, unsigned mode) = 0;
    // What the entry holds, seen from outside the platform; "(none)" when there is no file,
    // "(link)" for a symbolic link.
    virtual std::string content(const std::string& entry) const = 0;
    virtual unsigned mode(const std::string& entry) const = 0;
    // The entries, sorted.
    virtual std::vector<std::string> entries() const = 0;
    // Why the row cannot be done here (a link that the system would not make), or "".
    const std::string& refused() const { return refusal; }

  protected:
    std::string refusal;
};

class MemoryPlace final : public Place {
  public:
    // `windows`: it plays Windows (the lock by name, before the file is opened; links as
    // Windows opens them).
    explicit MemoryPlace(bool windows) {
        if (windows) {
            files.playWindows();
        }
    }

    Platform platform() override { return files.platform(); }
    std::string name(const std::string& entry) const override { return "game/" + entry; }
    void put(const std::string& entry, const std::string& text, unsigned mode) override {
        files.put(name(entry), text, mode);
    }
    void putDirectory(const std::string& entry) override {
        files.putSpecial(name(entry), MemoryFileSystem::Kind::directory);
    }
    void removeDirectory(const std::string& entry) override { files.remove(name(entry)); }
    void putLink(const std::string& entry, const std::string& target) override {
        files.putLink(name(entry), target);
    }
    void putHardLink(const std::string& existing, const std::string& entry) override {
        files.putHardLink(name(existing), name(entry));
    }
    // The file system in memory has no owners; it plays a process that may act as any owner.
    void giveTo(const std::string& entry, unsigned, unsigned mode) override {
        files.setMode(name(entry), mode);
    }
    std::string content(const std::string& entry) const override {
        if (!files.exists(name(entry))) {
            return "(none)";
        }
        if (files.kind(name(entry)) == MemoryFileSystem::Kind::link) {
            return "(link)";
        }
        const Bytes bytes = files.bytes(name(entry));
        return std::string(bytes.begin(), bytes.end());
    }
    unsigned mode(const std::string& entry) const override { return files.mode(name(entry)); }
    std::vector<std::string> entries() const override { return files.entries("game/"); }

  private:
    MemoryFileSystem files;
};

class SystemPlace final : public Place {
  public:
    Platform platform() override { return systemPlatform(); }
    std::string name(const std::string& entry) const override { return directory.file(entry); }
    void put(const std::string& entry, const std::string& text, unsigned mode) override {
        directory.write(entry, text);
        fs::permissions(name(entry), static_cast<fs::perms>(mode));
    }
    void putDirectory(const std::string& entry) override { fs::create_directory(name(entry)); }
    void removeDirectory(const std::string& entry) override { fs::remove(name(entry)); }
    void putLink(const std::string& entry, const std::string& target) override {
        if (!makeLink(target, name(entry))) {
            refusal =
                "the system made no symbolic link here (Wine 8 makes none; Windows without "
                "developer mode or the privilege to make one)";
        }
    }
    void putHardLink(const std::string& existing, const std::string& entry) override {
        fs::create_hard_link(name(existing), name(entry));
    }
#ifdef _WIN32
    void giveTo(const std::string&, unsigned, unsigned) override {
        refusal = "Windows gives no file to a user by number";
    }
#else
    void giveTo(const std::string& entry, unsigned user, unsigned mode) override {
        if (::chown(name(entry).c_str(), user, user) != 0) {
            refusal = "giving a file to another user needs the superuser";
        }
        ::chmod(name(entry).c_str(), mode);
    }
#endif
    std::string content(const std::string& entry) const override {
        if (isLinkOnDisk(name(entry))) {
            return "(link)";
        }
        if (!fs::exists(name(entry))) {
            return "(none)";
        }
        const Bytes bytes = directory.read(entry);
        return std::string(bytes.begin(), bytes.end());
    }
    unsigned mode(const std::string& entry) const override {
        return static_cast<unsigned>(fs::status(name(entry)).permissions()) & 07777;
    }
    std::vector<std::string> entries() const override {
        return directory.entries();
    }

  private:
    ScratchDirectory directory;
};

std::string failureName(SaveFileSystem::Failure failure) {
    switch (failure) {
        case SaveFileSystem::Failure::none:
            return "none";
        case SaveFileSystem::Failure::noSuchFile:
            return "no such file";
        case SaveFileSystem::Failure::nameTaken:
            return "name taken";
        case SaveFileSystem::Failure::interrupted:
            return "interrupted";
        case SaveFileSystem::Failure::other:
            // Leaves the switch for the return below, which also serves a value outside the
            // enumeration. With no default, a compiler can warn when a new enumerator is not
            // handled here.
            break;
    }
    return "other";
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        // The space goes before a name only once there is text, so {"b", "c"} gives "b c" and an
        // empty list gives "".
        text += (text.empty() ? "" : " ") + name;
    }
    return text;
}

FoundFile found(Place& place, const std::string& entry) {
    const std::optional<FoundFile> file = place.platform().reading.findFile(place.name(entry));
    if (!file) {
        ADD_FAILURE() << entry << " could not be found";
        return FoundFile{std::make_shared<const HeldDirectory>(-1, ""), entry, ""};
    }
    return *file;
}

// Where the steps after opening name a found file, as the save does: the place that opening it
// gives (on Windows the open file's own path), or where it was found.
FoundFile openedPlace(const InputFiles::EntryOpening& opened, const FoundFile& found) {
    return opened.location ? *opened.location : found;
}

// Creates `temporary` beside `target`, writes `text` to it in two pieces, syncs and closes it
// and renames it over `target`; what went wrong, or "".
std::string replace(Place& place, const FoundFile& target, const std::string& text,
                    const std::string& temporary = "new") {
    SaveFileSystem& saving = place.platform().saving;
    const SaveFileSystem::Opening created =
        saving.createExclusive(*target.directory, temporary, 0600);
    if (!created.opened()) {
        return "create " + failureName(created.failure);
    }
    const SaveFileSystem::Handle file = created.handle;
    const std::size_t half = text.size() / 2;
    const SaveFileSystem::Piece pieces[] = {{text.data(), half},
                                            {text.data() + half, text.size() - half}};
    const SaveFileSystem::Written written = saving.writeSomeGathered(file, pieces, 2);
    if (written.bytes != text.size()) {
        saving.closeFile(file);
        return "write " + std::to_string(written.bytes) + " " + failureName(written.failure);
    }
    if (!saving.syncFile(file) || !saving.closeFile(file)) {
        return "sync or close refused";
    }
    if (!saving.replaceFile(*target.directory, temporary, target.entry)) {
        return "rename refused";
    }
    return "";
}

std::string replace(Place& place, const std::string& entry, const std::string& text) {
    return replace(place, found(place, entry), text);
}

std::string done(bool succeeded, const char* what) {
    return succeeded ? what : "refused";
}

std::string read(InputFiles& files, InputFiles::Handle file) {
    char bytes[16] = {};
    const std::optional<std::size_t> got = files.readAt(file, 0, bytes, sizeof bytes);
    return got ? std::string(bytes, *got) : "(read error)";
}

// --- The rows: each does its calls and tells what can be seen afterwards.

std::string createWriteAndRenameOver(Place& place) {
    place.put("target", "old");
    const std::string failure = replace(place, "target", "new content");
    // `failure` is empty on success, so the text starts with the entries. The list shows that the
    // temporary name is gone; otherwise it would begin "new target".
    return failure + joined(place.entries()) + ": " + place.content("target");
}

std::string createOverAnExistingName(Place& place) {
    place.put("taken", "mine");
    const FoundFile target = found(place, "taken");
    const SaveFileSystem::Opening created =
        place.platform().saving.createExclusive(*target.directory, "taken", 0600);
    // The content is told too, since a create that truncated the existing file before refusing
    // would have lost "mine".
    return failureName(created.failure) + ", " + place.content("taken");
}

std::string createWithANameTooLong(Place& place) {
    place.put("target", "old");
    const FoundFile target = found(place, "target");
    const SaveFileSystem::Opening created =
        place.platform().saving.createExclusive(*target.directory, std::string(256, 'n'), 0600);
    return failureName(created.failure) + ", " + joined(place.entries());
}

std::string createInAFolderGone(Place& place) {
    place.putDirectory("folder");
    const FoundFile target = found(place, "folder/db");
    place.removeDirectory("folder");
    const SaveFileSystem::Opening created =
        place.platform().saving.createExclusive(*target.directory, "new", 0600);
    return failureName(created.failure) + ", " + joined(place.entries());
}

std::string openExistingOfNoFile(Place& place) {
    place.put("other", "x");
    // The finding succeeds although there is no such file; it is openExisting that must report the
    // absence.
    const FoundFile target = found(place, "missing");
    const SaveFileSystem::Opening opened =
        place.platform().saving.openExisting(*target.directory, "missing");
    return failureName(opened.failure);
}

std::string openExistingInAFolderGone(Place& place) {
    place.putDirectory("folder");
    const FoundFile target = found(place, "folder/db");
    place.removeDirectory("folder");
    const SaveFileSystem::Opening opened =
        place.platform().saving.openExisting(*target.directory, "db");
    return failureName(opened.failure);
}

std::string findBelowAFile(Place& place) {
    place.put("file", "x");
    const std::optional<FoundFile> file =
        place.platform().reading.findFile(place.name("file") + "/inside");
    return file ? "found" : "not found";
}

std::string openForReading(Place& place) {
    place.put("data", "0123456789");
    InputFiles& files = place.platform().reading;
    const InputFiles::Opening data = files.open(found(place, "data"));
    const InputFiles::Opening missing = files.open(found(place, "missing"));
    const InputFiles::Opening below = files.open(place.name("data") + "/inside");
    std::string seen;
    char bytes[8] = {};
    const std::optional<std::size_t> got = files.readAt(data.handle, 6, bytes, sizeof bytes);
    const std::optional<std::size_t> atEnd = files.readAt(data.handle, 10, bytes, sizeof bytes);
    seen += "size " + std::to_string(data.size) + ", read " + (got ? std::to_string(*got) : "-") +
            " " + std::string(bytes, got ? *got : 0) + ", at the end " +
            (atEnd ? std::to_string(*atEnd) : "-");
    files.close(data.handle);
    seen += missing.outcome == OpeningOutcome::cannotOpen ? ", missing not opened" : ", missing ?";
    seen += below.outcome == OpeningOutcome::cannotOpen ? ", below a file not opened"
                                                        : ", below a file ?";
    return seen;
}

std::string openAFolder(Place& place) {
    place.putDirectory("folder");
    const InputFiles::Opening folder = place.platform().reading.open(found(place, "folder"));
    return folder.outcome == OpeningOutcome::notRegularFile ? "not regular"
           : folder.outcome == OpeningOutcome::cannotOpen   ? "not opened"
                                                            : "opened";
}

std::string removeAndList(Place& place) {
    place.put("a", "1");
    place.put("b", "2");
    place.putDirectory("c");
    SaveFileSystem& saving = place.platform().saving;
    const FoundFile a = found(place, "a");
    std::string seen = done(saving.removeFile(*a.directory, "a"), "removed");
    seen += ", again " + done(saving.removeFile(*a.directory, "a"), "removed");
    std::vector<std::string> listed = saving.entryNames(*a.directory);
    std::sort(listed.begin(), listed.end());
    return seen + "; listed " + joined(listed) + "; seen " + joined(place.entries());
}

std::string removeADirectory(Place& place) {
    place.putDirectory("c");
    const FoundFile c = found(place, "c");
    const bool removed = place.platform().saving.removeFile(*c.directory, "c");
    return done(removed, "removed") + "; " + joined(place.entries());
}

std::string renameOfNoFile(Place& place) {
    place.put("target", "old");
    const FoundFile target = found(place, "target");
    const bool renamed = place.platform().saving.replaceFile(*target.directory, "gone", "target");
    return done(renamed, "renamed") + ", " + place.content("target");
}

// As a run does it: the entry and the open file compared, the file read and closed, then the
// file replaced where the opening placed it, and that place asked again.
std::string identityAcrossAReplacement(Place& place) {
    place.put("db", "first");
    const Platform platform = place.platform();
    const FoundFile db = found(place, "db");
    const InputFiles::EntryOpening open = platform.reading.open(db);
    const std::optional<FileIdentity> before = platform.reading.identityOfEntry(db);
    const std::optional<FileIdentity> ofHandle = platform.reading.identityOfOpenFile(open.handle);
    std::string seen =
        before && ofHandle && *before == *ofHandle ? "entry is the open file" : "entry differs";
    seen += open.entryIsFile ? ", checked" : ", not checked";
    seen += " (" + read(platform.reading, open.handle) + ")";
    platform.reading.close(open.handle);
    const FoundFile location = openedPlace(open, db);
    const std::optional<FileIdentity> placed = platform.reading.identityOfEntry(location);
    seen += placed && before && *placed == *before ? "; placed there" : "; placed elsewhere";
    const std::string failure = replace(place, location, "second");
    const std::optional<FileIdentity> after = platform.reading.identityOfEntry(location);
    seen += after && before && !after->sameFile(*before) ? "; replaced: another file"
                                                         : "; replaced: the same file";
    return failure + seen + ", " + place.content("db");
}

std::string openFileAcrossAReplacement(Place& place) {
    place.put("db", "first");
    const Platform platform = place.platform();
    const FoundFile db = found(place, "db");
    const InputFiles::EntryOpening open = platform.reading.open(db);
    const std::optional<FileIdentity> before = platform.reading.identityOfOpenFile(open.handle);
    const std::string failure = replace(place, db, "second");
    const std::optional<FileIdentity> stillOpen = platform.reading.identityOfOpenFile(open.handle);
    std::string seen = stillOpen && before && stillOpen->sameFile(*before)
                           ? "the handle keeps the first"
                           : "the handle moved";
    seen += " (" + read(platform.reading, open.handle) + ")";
    platform.reading.close(open.handle);
    return failure + seen + ", " + place.content("db");
}

// "db", a link to "real/db" that holds "linked", as found.
FoundFile foundThroughALink(Place& place) {
    place.putDirectory("real");
    place.put("real/db", "linked");
    place.putLink("db", "real/db");
    return found(place, "db");
}

std::string linkFollowedByFinding(Place& place) {
    const FoundFile db = foundThroughALink(place);
    InputFiles& files = place.platform().reading;
    const InputFiles::Opening open = files.open(db);
    const std::string bytes = read(files, open.handle);
    files.close(open.handle);
    return "entry " + db.entry + " shown " + db.shownName().substr(place.name("").size()) +
           ", read " + bytes;
}

// The save's way with a link: the file that it leads to is replaced, and the link stays.
std::string replaceThroughALink(Place& place) {
    const FoundFile db = foundThroughALink(place);
    InputFiles& files = place.platform().reading;
    const InputFiles::EntryOpening open = files.open(db);
    std::string seen = "read " + read(files, open.handle);
    files.close(open.handle);
    seen += replace(place, openedPlace(open, db), "replaced");
    return seen + "; db " + place.content("db") + ", real/db " + place.content("real/db") + "; " +
           joined(place.entries());
}

// A database that is a link, as a run takes it: the open file compared with the entry where the
// later steps go, and the file replaced there; the entry that was named stays a link.
std::string linkedDatabaseAsARunTakesIt(Place& place) {
    const FoundFile db = foundThroughALink(place);
    InputFiles& files = place.platform().reading;
    const InputFiles::EntryOpening open = files.open(db);
    const FoundFile location = openedPlace(open, db);
    const std::optional<FileIdentity> ofHandle = files.identityOfOpenFile(open.handle);
    const std::optional<FileIdentity> placed = files.identityOfEntry(location);
    const std::optional<FileIdentity> named = files.identityOfEntry(db);
    std::string seen = "read " + read(files, open.handle);
    seen += placed && ofHandle && *placed == *ofHandle ? ", placed at the open file"
                                                       : ", placed elsewhere";
    seen += named && ofHandle && named->sameFile(*ofHandle) ? ", named the open file"
                                                            : ", named the link";
    files.close(open.handle);
    seen += replace(place, location, "replaced");
    return seen + "; db " + place.content("db") + ", real/db " + place.content("real/db");
}

std::string renameOverALinkItself(Place& place) {
    place.put("real", "target");
    place.putLink("db", "real");
    // The link's own entry, as the save never does (it replaces what the link led to).
    const std::optional<FoundFile> directory = place.platform().reading.findFile(place.name("x"));
    std::string seen = "not found";
    if (directory) {
        SaveFileSystem& saving = place.platform().saving;
        const SaveFileSystem::Handle file =
            saving.createExclusive(*directory->directory, "new", 0600).handle;
        const SaveFileSystem::Piece piece = {"written", 7};
        saving.writeSomeGathered(file, &piece, 1);
        saving.closeFile(file);
        seen = done(saving.replaceFile(*directory->directory, "new", "db"), "renamed");
    }
    return seen + "; db " + place.content("db") + ", real " + place.content("real");
}

// As the check before the rename asks it, of an entry that has become a link since it was found.
std::string identityOfALinkItself(Place& place) {
    place.put("real", "target");
    place.putLink("db", "real");
    InputFiles& files = place.platform().reading;
    const std::optional<FoundFile> directory = files.findFile(place.name("x"));
    if (!directory) {
        return "not found";
    }
    const FoundFile link{directory->directory, "db", directory->shownDirectory};
    const std::optional<FileIdentity> ofLink = files.identityOfEntry(link);
    const std::optional<FileIdentity> ofTarget = files.identityOfEntry(found(place, "real"));
    if (!ofLink || !ofTarget) {
        return "no identity";
    }
    return ofLink->sameFile(*ofTarget) ? "the file it leads to" : "the link itself";
}

// An input's identity without opening it for reading: of a file that may be written but not
// read, that of its entry; of no file, none.
std::string identityWithoutReading(Place& place) {
    place.put("db", "write only", 0200);
    InputFiles& files = place.platform().reading;
    const std::optional<FileIdentity> named = files.identityWithoutReading(place.name("db"));
    const std::optional<FileIdentity> entry = files.identityOfEntry(found(place, "db"));
    std::string seen = !named                             ? "none"
                       : entry && named->sameFile(*entry) ? "the file's"
                                                          : "another";
    seen += "; of no file: ";
    seen += files.identityWithoutReading(place.name("missing")) ? "one" : "none";
    return seen;
}

std::string hardLinkAcrossAReplacement(Place& place) {
    place.put("db", "shared");
    place.putHardLink("db", "other");
    const Platform platform = place.platform();
    const std::optional<FileIdentity> db = platform.reading.identityOfEntry(found(place, "db"));
    const std::optional<FileIdentity> other =
        platform.reading.identityOfEntry(found(place, "other"));
    std::string seen = db && other && db->sameFile(*other) ? "one file" : "two files";
    seen += replace(place, "db", "replaced");
    return seen + "; db " + place.content("db") + ", other " + place.content("other");
}

std::string attributesCopied(Place& place) {
    place.put("db", "old", 0640);
    SaveFileSystem& saving = place.platform().saving;
    const FoundFile db = found(place, "db");
    const SaveFileSystem::Handle old = saving.openExisting(*db.directory, "db").handle;
    // Created with 0600, unlike the 0640 of the old file, so that "640" in the result can come
    // only from copyAttributes.
    const SaveFileSystem::Handle file = saving.createExclusive(*db.directory, "new", 0600).handle;
    const bool copied = saving.copyAttributes(old, file);
    // A handle from openExisting goes back through closeExisting, and one from createExclusive
    // through closeFile.
    saving.closeExisting(old);
    saving.closeFile(file);
    char mode[8];
    std::snprintf(mode, sizeof mode, "%o", place.mode("new"));
    return std::string(copied ? "copied " : "not copied ") + mode;
}

// The superuser, who may act as any file's owner, may replace a file of one user's in a sticky
// directory of another's (a user who owns neither is refused: ReplaceRefused's tests).
std::string replaceInAThirdUsersStickyDirectory(Place& place) {
    place.putDirectory("sticky");
    place.put("sticky/db", "theirs", 0666);
    place.giveTo("sticky", 64101, 01777);
    place.giveTo("sticky/db", 64102, 0666);
    const FoundFile db = found(place, "sticky/db");
    return done(place.platform().saving.mayReplace(*db.directory, db.entry), "may replace");
}

std::string entryChangedBetweenFindingAndOpening(Place& place) {
    place.put("db", "found");
    place.put("other", "elsewhere");
    const FoundFile db = found(place, "db");
    place.putLink("db.link", "other");
    const std::optional<FoundFile> link = place.platform().reading.findFile(place.name("x"));
    if (!link) {
        return "not found";
    }
    // Another program puts a link in the place of the entry that was found.
    place.platform().saving.replaceFile(*link->directory, "db.link", "db");
    InputFiles& files = place.platform().reading;
    const InputFiles::EntryOpening open = files.open(db);
    const std::string bytes = read(files, open.handle);
    files.close(open.handle);
    return "read " + bytes +
           (open.entryIsFile ? ", the entry is the file" : ", the entry is not the file");
}

std::string lockName(LockResult result) {
    return result == LockResult::locked ? "locked"
           : result == LockResult::busy ? "busy"
                                        : "unavailable";
}

std::string lockOnTheOpenFile(Place& place) {
    place.put("db", "locked");
    const Platform platform = place.platform();
    const FoundFile db = found(place, "db");
    const InputFiles::Opening first = platform.reading.open(db);
    const InputFiles::Opening second = platform.reading.open(db);
    std::unique_ptr<FileLock> mine = platform.locking.lockFor(place.name("db"));
    const std::unique_ptr<FileLock> theirs = platform.locking.lockFor(place.name("db"));
    std::string seen = "before opening " + lockName(mine->tryBeforeOpening());
    seen += ", mine " + lockName(mine->tryOnOpenFile(first.handle));
    seen += ", theirs " + lockName(theirs->tryOnOpenFile(second.handle));
    platform.reading.close(first.handle);
    seen += ", after my file closed " + lockName(theirs->tryOnOpenFile(second.handle));
    mine.reset();
    seen += ", after my lock went " + lockName(theirs->tryOnOpenFile(second.handle));
    platform.reading.close(second.handle);
    return seen;
}

// What a try at a lock gives when another run makes it. The try is made on a thread of its own:
// a mutex on Windows belongs to a thread, and the thread that holds one takes it again at once.
LockResult triedByAnotherRun(const std::function<LockResult()>& attempt) {
    LockResult result = LockResult::unavailable;
    std::thread other([&] { result = attempt(); });
    other.join();
    return result;
}

std::string lockByNameBeforeOpening(Place& place) {
    place.put("db", "locked");
    place.putDirectory("sub");
    const Platform platform = place.platform();
    std::unique_ptr<FileLock> mine = platform.locking.lockFor(place.name("db"));
    // Another run names the same file otherwise.
    const std::unique_ptr<FileLock> theirs = platform.locking.lockFor(place.name("sub/../db"));
    std::string seen = "mine " + lockName(mine->tryBeforeOpening());
    const InputFiles::Opening file = platform.reading.open(found(place, "db"));
    seen += ", theirs " + lockName(triedByAnotherRun([&] { return theirs->tryBeforeOpening(); }));
    seen += ", on the open file mine " + lockName(mine->tryOnOpenFile(file.handle));
    seen += ", theirs " +
            lockName(triedByAnotherRun([&] { return theirs->tryOnOpenFile(file.handle); }));
    platform.reading.close(file.handle);
    seen += "; after my file closed theirs " +
            lockName(triedByAnotherRun([&] { return theirs->tryBeforeOpening(); }));
    mine.reset();
    seen += ", after my lock went " +
            lockName(triedByAnotherRun([&] { return theirs->tryBeforeOpening(); }));
    seen += ", then on the open file " + lockName(theirs->tryOnOpenFile(InputFiles::noFile));
    return seen;
}

std::string appendOnlyOfAPlainDirectory(Place& place) {
    place.put("db", "x");
    // The found file is a temporary that lives to the end of the whole expression, so its
    // directory is still held during the call.
    return place.platform().saving.appendOnly(*found(place, "db").directory) ? "append-only"
                                                                             : "plain";
}

// The systems whose behaviour a row shows.
enum class Systems { both, posix, windows };

#ifdef _WIN32
constexpr Systems thisSystem = Systems::windows;
#else
constexpr Systems thisSystem = Systems::posix;
#endif

struct Row {
    const char* name;
    std::string (*act)(Place&);
    const char* seen;
    Systems systems = Systems::both;
    // For a row of one system: what the other does instead.
    const char* otherwise = "";
};

const Row rows[] = {
    {"CreateWriteAndRenameOver", createWriteAndRenameOver, "target: new content"},
    {"CreateOverAnExistingName", createOverAnExistingName, "name taken, mine"},
    {"CreateWithANameTooLong", createWithANameTooLong, "other, target", Systems::posix,
     "Windows may give a name too long as not found (Wine does); the save tells only a name "
     "taken apart"},
    {"CreateInAFolderGone", createInAFolderGone, "no such file, "},
    {"OpenExistingOfNoFile", openExistingOfNoFile, "no such file"},
    {"OpenExistingInAFolderGone", openExistingInAFolderGone, "other", Systems::windows,
     "POSIX systems hold the directory itself, in which a removed directory has no entry: no "
     "such file"},
    {"FindBelowAFile", findBelowAFile, "not found", Systems::posix,
     "finding on Windows splits the name alone; the opening tells (OpenForReading)"},
    {"OpenForReading", openForReading,
     "size 10, read 4 6789, at the end 0, missing not opened, below a file not opened"},
    {"OpenAFolder", openAFolder, "not regular", Systems::posix,
     "Windows opens no folder as a file: it is not opened, as a missing file"},
    {"RemoveAndList", removeAndList, "removed, again refused; listed . .. b c; seen b c"},
    {"RemoveADirectory", removeADirectory, "refused; c"},
    {"RenameOfNoFile", renameOfNoFile, "refused, old"},
    {"IdentityAcrossAReplacement", identityAcrossAReplacement,
     "entry is the open file, checked (first); placed there; replaced: another file, second"},
    {"OpenFileAcrossAReplacement", openFileAcrossAReplacement,
     "the handle keeps the first (first), second", Systems::posix,
     "Windows renames nothing over a file open for reading; the run closes it first"},
    {"LinkFollowedByFinding", linkFollowedByFinding, "entry db shown real/db, read linked",
     Systems::posix,
     "finding on Windows follows no link; opening does, and the open file's own path is where "
     "later steps go (ReplaceThroughALink)"},
    {"ReplaceThroughALink", replaceThroughALink,
     "read linked; db (link), real/db replaced; db real"},
    {"LinkedDatabaseAsARunTakesIt", linkedDatabaseAsARunTakesIt,
     "read linked, placed at the open file, named the link; db (link), real/db replaced",
     Systems::windows,
     "POSIX systems follow the link in finding, so the entry named is the file itself "
     "(LinkFollowedByFinding, ReplaceThroughALink)"},
    {"RenameOverALinkItself", renameOverALinkItself, "renamed; db written, real target"},
    {"IdentityOfALinkItself", identityOfALinkItself, "the link itself"},
    {"IdentityWithoutReading", identityWithoutReading, "the file's; of no file: none"},
    {"HardLinkAcrossAReplacement", hardLinkAcrossAReplacement,
     "one file; db replaced, other shared"},
    {"AttributesCopied", attributesCopied, "copied 640", Systems::posix,
     "Windows keeps no permission bits: the new file takes what its folder gives"},
    {"ReplaceInAThirdUsersStickyDirectory", replaceInAThirdUsersStickyDirectory, "may replace",
     Systems::posix, "Windows has no sticky directories; the folder's access list decides"},
    {"EntryChangedBetweenFindingAndOpening", entryChangedBetweenFindingAndOpening,
     "read elsewhere, the entry is not the file", Systems::posix,
     "Windows holds no directory: later steps go to the open file's own path, which is the "
     "open file by its nature"},
    {"LockOnTheOpenFile", lockOnTheOpenFile,
     "before opening unavailable, mine locked, theirs busy, after my file closed busy, after my "
     "lock went locked",
     Systems::posix, "Windows locks by the name, before opening (LockByNameBeforeOpening)"},
    {"LockByNameBeforeOpening", lockByNameBeforeOpening,
     "mine locked, theirs busy, on the open file mine locked, theirs unavailable; after my file "
     "closed theirs busy, after my lock went locked, then on the open file locked",
     Systems::windows, "POSIX systems lock the open file (LockOnTheOpenFile)"},
    {"AppendOnlyOfAPlainDirectory", appendOnlyOfAPlainDirectory, "plain"},
};

enum class Implementation { memory, system };

// The row is held by value; its strings are literals and outlive the tests.
struct Case {
    std::string name;
    Row row;
    Implementation implementation;
};

// Each row on each implementation.
std::vector<Case> cases() {
    // The suffix keeps the two tests of a row apart: "FindBelowAFile" gives
    // "FindBelowAFileInMemory" and "FindBelowAFileOnTheSystem".
    std::vector<Case> all;
    for (const Row& row : rows) {
        all.push_back({std::string(row.name) + "InMemory", row, Implementation::memory});
        all.push_back({std::string(row.name) + "OnTheSystem", row, Implementation::system});
    }
    return all;
}

class PlatformBehaviour : public testing::TestWithParam<Case> {};

TEST_P(PlatformBehaviour, ShowsWhatTheRowSays) {
    const Case& testCase = GetParam();
    const Row& row = testCase.row;
    if (testCase.implementation == Implementation::system && row.systems != Systems::both &&
        row.systems != thisSystem) {
        GTEST_SKIP() << row.otherwise;
    }
    std::unique_ptr<Place> place;
    if (testCase.implementation == Implementation::memory) {
        place = std::make_unique<MemoryPlace>(row.systems == Systems::windows);
    } else {
        place = std::make_unique<SystemPlace>();
    }
    const std::string seen = row.act(*place);
    if (!place->refused().empty()) {
        GTEST_SKIP() << place->refused();
    }
    EXPECT_EQ(seen, row.seen);
}

// ValuesIn copies the cases, so the vector that cases() returns need not outlive this statement.
INSTANTIATE_TEST_SUITE_P(Rows, PlatformBehaviour, testing::ValuesIn(cases()), caseName);

}  // namespace
