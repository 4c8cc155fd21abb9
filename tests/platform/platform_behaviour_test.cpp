// What the platform's calls do, as one table run twice: on the file system in memory that the
// in-process tests use, and on the system's own platform in a scratch directory. Each row does
// a few calls and tells what can be seen afterwards (the files' contents and names, the errors
// of refused calls, identities, locks), and both must show the same, so that the tests that run
// on the file system in memory say something of the system. The file system in memory plays a
// POSIX system everywhere; on Windows the system's own platform skips the rows of what only
// POSIX systems do (links, modes, the lock on an open file, errors that Windows names otherwise).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/case_name.h"
#include "support/memory_file_system.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

// A directory under test and the platform that works in it.
class Place {
  public:
    // Virtual because the test owns its place through a std::unique_ptr<Place> and destroys it
    // through that base.
    virtual ~Place() = default;
    // The rows ask for the platform again at several steps and keep references to its `saving` and
    // `reading` after the returned Platform is gone, so those must refer to objects that last as
    // long as the place.
    virtual Platform platform() = 0;
    // The name by which the platform is asked for `entry` of the directory.
    virtual std::string name(const std::string& entry) const = 0;
    // The default mode belongs to this declaration alone: the overriders state none, so only a
    // call through a Place may leave it out, as the rows do.
    virtual void put(const std::string& entry, const std::string& text, unsigned mode = 0644) = 0;
    virtual void putDirectory(const std::string& entry) = 0;
    // `entry` is turned into a full name, but `target` is stored as given, so a relative target
    // such as "real/db" is read from the directory that holds the link.
    virtual void putLink(const std::string& entry, const std::string& target) = 0;
    virtual void putHardLink(const std::string& existing, const std::string& entry) = 0;
    // What the entry holds, seen from outside the platform; "(none)" when there is no file.
    virtual std::string content(const std::string& entry) const = 0;
    virtual unsigned mode(const std::string& entry) const = 0;
    // Asks about the entry itself and does not follow it; following would hide the difference that
    // renameOverALinkItself looks for.
    virtual bool isLink(const std::string& entry) const = 0;
    // The entries, sorted.
    virtual std::vector<std::string> entries() const = 0;
};

// Puts its entries under the prefix "game/" in a file system of its own, so nothing is shared
// between two places in memory.
class MemoryPlace final : public Place {
  public:
    Platform platform() override { return files.platform(); }
    // The name of the empty entry is "game/", with its separator; linkFollowedByFinding counts on
    // that when it cuts the prefix off a shown name.
    std::string name(const std::string& entry) const override { return "game/" + entry; }
    void put(const std::string& entry, const std::string& text, unsigned mode) override {
        files.put(name(entry), text, mode);
    }
    void putDirectory(const std::string& entry) override {
        files.putSpecial(name(entry), MemoryFileSystem::Kind::directory);
    }
    void putLink(const std::string& entry, const std::string& target) override {
        files.putLink(name(entry), target);
    }
    void putHardLink(const std::string& existing, const std::string& entry) override {
        files.putHardLink(name(existing), name(entry));
    }
    std::string content(const std::string& entry) const override {
        if (!files.exists(name(entry))) {
            return "(none)";
        }
        const Bytes bytes = files.bytes(name(entry));
        return std::string(bytes.begin(), bytes.end());
    }
    unsigned mode(const std::string& entry) const override { return files.mode(name(entry)); }
    bool isLink(const std::string& entry) const override {
        return files.kind(name(entry)) == MemoryFileSystem::Kind::link;
    }
    std::vector<std::string> entries() const override { return files.entries("game/"); }

  private:
    MemoryFileSystem files;
};

// Prepares and inspects the directory through std::filesystem and ScratchDirectory rather than
// through the platform under test, so an error of the platform cannot hide itself in what a row
// sees.
class SystemPlace final : public Place {
  public:
    Platform platform() override { return systemPlatform(); }
    std::string name(const std::string& entry) const override { return directory.file(entry); }
    void put(const std::string& entry, const std::string& text, unsigned mode) override {
        directory.write(entry, text);
        // The mode is set after the writing because the mode of a newly created file depends on
        // the process's umask. The values of fs::perms are the POSIX bits, so 0640 can be cast as
        // it is.
        fs::permissions(name(entry), static_cast<fs::perms>(mode));
    }
    void putDirectory(const std::string& entry) override { fs::create_directory(name(entry)); }
    void putLink(const std::string& entry, const std::string& target) override {
        // The target comes first here and the new link second, and the target goes in unresolved.
        fs::create_symlink(target, name(entry));
    }
    void putHardLink(const std::string& existing, const std::string& entry) override {
        fs::create_hard_link(name(existing), name(entry));
    }
    std::string content(const std::string& entry) const override {
        std::error_code error;
        // A link is told by the name it holds, not by what it leads to. This must come before
        // fs::exists, which follows links and would report a link to nothing as no file. With the
        // error code a missing entry does not throw: it is simply no link and falls through to the
        // next check.
        if (fs::is_symlink(fs::symlink_status(name(entry), error))) {
            return fs::read_symlink(name(entry)).string();
        }
        if (!fs::exists(name(entry))) {
            return "(none)";
        }
        const Bytes bytes = directory.read(entry);
        return std::string(bytes.begin(), bytes.end());
    }
    unsigned mode(const std::string& entry) const override {
        // fs::status follows links, so for a link this is the mode of the file it leads to. The
        // mask keeps the permission bits with the set-id and sticky bits.
        return static_cast<unsigned>(fs::status(name(entry)).permissions()) & 07777;
    }
    bool isLink(const std::string& entry) const override {
        std::error_code error;
        // fs::symlink_status looks at the entry itself; fs::status would follow a link and report
        // the kind of its target.
        return fs::is_symlink(fs::symlink_status(name(entry), error));
    }
    std::vector<std::string> entries() const override { return directory.entries(); }

  private:
    ScratchDirectory directory;
};

// Errors are told by name because their numbers differ between systems: ENAMETOOLONG is 36 on
// Linux and 63 on macOS, and the expected texts must hold on both. A number not listed still shows
// up in the text, as "errno 13".
std::string errorName(int error) {
    switch (error) {
        case ENOENT:
            return "ENOENT";
        case EEXIST:
            return "EEXIST";
        case ENOTDIR:
            return "ENOTDIR";
        case EISDIR:
            return "EISDIR";
        case ENAMETOOLONG:
            return "ENAMETOOLONG";
        case EPERM:
            return "EPERM";
        default:
            return "errno " + std::to_string(error);
    }
}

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

// Finds an entry for a row that needs its directory and name. A missing entry is no failure: rows
// look for "missing" and then use the directory that comes with it. A row that expects the finding
// itself to fail must call findFile directly, because an empty result here fails the test.
FoundFile found(Place& place, const std::string& entry) {
    const std::optional<FoundFile> file = place.platform().reading.findFile(place.name(entry));
    if (!file) {
        // ADD_FAILURE records the failure without leaving the function, so a value has to be
        // returned still: one with -1 and an empty name in place of a real directory.
        ADD_FAILURE() << entry << " could not be found: " << errorName(errno);
        return FoundFile{std::make_shared<const HeldDirectory>(-1, ""), entry, ""};
    }
    return *file;
}

// Creates `temporary` beside `entry`, writes `text` to it in two pieces, syncs and closes it
// and renames it over `entry`; what went wrong, or "".
std::string replace(Place& place, const std::string& entry, const std::string& text,
                    const std::string& temporary = "new") {
    SaveFileSystem& saving = place.platform().saving;
    // The temporary file goes into the directory of the file that was found, and the rename uses
    // `target.entry`. If `entry` is a link, these are the directory and name it led to, so the
    // rename stays within one directory and leaves the link alone.
    const FoundFile target = found(place, entry);
    const SaveFileSystem::Opening created =
        saving.createExclusive(*target.directory, temporary, 0600);
    if (!created.opened()) {
        return "create " + failureName(created.failure);
    }
    const SaveFileSystem::Handle file = created.handle;
    // Two pieces make the write a gathered one: "new content" has 11 bytes and is split into 5 and
    // 6. A text of one byte gives an empty first piece.
    const std::size_t half = text.size() / 2;
    const SaveFileSystem::Piece pieces[] = {{text.data(), half},
                                            {text.data() + half, text.size() - half}};
    const SaveFileSystem::Written written = saving.writeSomeGathered(file, pieces, 2);
    // A short count is taken as a failure and not continued. The file is closed but not removed,
    // so the temporary name stays in the directory.
    if (written.bytes != text.size()) {
        saving.closeFile(file);
        return "write " + std::to_string(written.bytes) + " " + failureName(written.failure);
    }
    // The handle is needed for the sync, so it comes before the close, and both come before the
    // rename: the new content is to be synced before the old name leads to it.
    if (!saving.syncFile(file) || !saving.closeFile(file)) {
        return "sync or close " + errorName(errno);
    }
    if (!saving.replaceFile(*target.directory, temporary, target.entry)) {
        return "rename " + errorName(errno);
    }
    return "";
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
    // 256 characters are one more than the 255 that common POSIX file systems allow in a name. The
    // failure has no enumerator of its own and comes as `other`, so the row reads errno as well.
    const SaveFileSystem::Opening created =
        place.platform().saving.createExclusive(*target.directory, std::string(256, 'n'), 0600);
    return failureName(created.failure) + " " + errorName(errno) + ", " + joined(place.entries());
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

std::string findBelowAFile(Place& place) {
    place.put("file", "x");
    // A regular file stands where a directory is needed, so the expected error is ENOTDIR and not
    // ENOENT, which would only mean a missing name.
    const std::optional<FoundFile> file =
        place.platform().reading.findFile(place.name("file") + "/inside");
    return file ? "found" : errorName(errno);
}

std::string openForReading(Place& place) {
    place.put("data", "0123456789");
    place.putDirectory("folder");
    InputFiles& files = place.platform().reading;
    const InputFiles::Opened data = files.open(found(place, "data"));
    const InputFiles::Opened folder = files.open(found(place, "folder"));
    const InputFiles::Opened missing = files.open(found(place, "missing"));
    std::string seen;
    char bytes[8] = {};
    // Eight bytes are asked for at offset 6 of a file of 10, so only 4 can come, "6789".
    const std::optional<std::size_t> got = files.readAt(data.handle, 6, bytes, sizeof bytes);
    // Reading at offset 10, the very end, must give 0 and not an empty optional, which stands for
    // a failed read. As nothing is read, `bytes` still holds "6789" for the text below.
    const std::optional<std::size_t> atEnd = files.readAt(data.handle, 10, bytes, sizeof bytes);
    seen += "size " + std::to_string(data.size) + ", read " + (got ? std::to_string(*got) : "-") +
            " " + std::string(bytes, got ? *got : 0) + ", at the end " +
            (atEnd ? std::to_string(*atEnd) : "-");
    // Only this file is closed: the folder and the missing file are expected not to have been
    // opened.
    files.close(data.handle);
    seen += folder.opening == FileOpening::notRegularFile ? ", folder not regular" : ", folder ?";
    seen += missing.opening == FileOpening::cannotOpen ? ", missing not opened" : ", missing ?";
    return seen;
}

std::string removeAndList(Place& place) {
    place.put("a", "1");
    place.put("b", "2");
    place.putDirectory("c");
    SaveFileSystem& saving = place.platform().saving;
    const FoundFile a = found(place, "a");
    std::string seen = saving.removeFile(*a.directory, "a") ? "removed" : errorName(errno);
    seen +=
        saving.removeFile(*a.directory, "a") ? ", again removed" : ", again " + errorName(errno);
    // The names come in no promised order and with "." and "..", so they are sorted before the
    // comparison. The place's own list leaves the dots out, hence ". .. b c" beside "b c".
    std::vector<std::string> listed = saving.entryNames(*a.directory);
    std::sort(listed.begin(), listed.end());
    return seen + "; listed " + joined(listed) + "; seen " + joined(place.entries());
}

std::string removeADirectory(Place& place) {
    place.putDirectory("c");
    const FoundFile c = found(place, "c");
    // removeFile is for files only: the directory must be refused, even though it is empty, and
    // still be listed afterwards.
    const bool removed = place.platform().saving.removeFile(*c.directory, "c");
    return (removed ? "removed" : errorName(errno)) + "; " + joined(place.entries());
}

std::string renameOfNoFile(Place& place) {
    place.put("target", "old");
    const FoundFile target = found(place, "target");
    // The source does not exist, so the rename must fail and leave the target's content as it was.
    const bool renamed = place.platform().saving.replaceFile(*target.directory, "gone", "target");
    return (renamed ? "renamed" : errorName(errno)) + ", " + place.content("target");
}

// Follows a file by its identity while another is renamed over its name. The first file stays open
// throughout, so the system cannot give its identity to the new one, and a difference between the
// two is sure to mean another file.
std::string identityAcrossAReplacement(Place& place) {
    place.put("db", "first");
    const Platform platform = place.platform();
    const FoundFile db = found(place, "db");
    const InputFiles::OpenedEntry open = platform.reading.open(db);
    const std::optional<FileIdentity> before = platform.locking.identityOf(db);
    // The same question asked of the open handle and not of the name. Before the replacement both
    // answers must be equal; afterwards the name leads to the new file and the handle still to the
    // first.
    const std::optional<FileIdentity> ofHandle = platform.locking.identityOf(open.handle);
    std::string seen =
        before && ofHandle && *before == *ofHandle ? "entry is the open file" : "entry differs";
    seen += open.entryIsFile ? ", checked" : ", not checked";
    const std::string failure = replace(place, "db", "second");
    const std::optional<FileIdentity> after = platform.locking.identityOf(db);
    seen += after && before && !after->sameFile(*before) ? "; replaced: another file"
                                                         : "; replaced: the same file";
    const std::optional<FileIdentity> stillOpen = platform.locking.identityOf(open.handle);
    seen += stillOpen && before && stillOpen->sameFile(*before) ? "; the handle keeps the first"
                                                                : "; the handle moved";
    char bytes[16] = {};
    // The handle still reads "first" although the name now leads to "second": a rename over a name
    // does not touch a file that is open.
    const std::optional<std::size_t> got = platform.reading.readAt(open.handle, 0, bytes, 16);
    seen += " (" + std::string(bytes, got ? *got : 0) + ")";
    platform.reading.close(open.handle);
    return failure + seen + ", " + place.content("db");
}

std::string linkFollowedByFinding(Place& place) {
    place.putDirectory("real");
    place.put("real/db", "linked");
    place.putLink("db", "real/db");
    const FoundFile db = found(place, "db");
    InputFiles& files = place.platform().reading;
    const InputFiles::Opened open = files.open(db);
    char bytes[16] = {};
    const std::optional<std::size_t> got = files.readAt(open.handle, 0, bytes, 16);
    files.close(open.handle);
    // Finding resolves the link, so the entry is "db" inside "real". The prefix is cut off by its
    // length: in memory "game/real/db" loses the 5 characters of "game/" and leaves "real/db",
    // which makes the text the same on both platforms.
    return "entry " + db.entry + " shown " + db.shownName().substr(place.name("").size()) +
           ", read " + std::string(bytes, got ? *got : 0);
}

// Finding "db" would follow the link and give the entry "real", so the row looks for the absent
// name "x" merely to obtain the directory, and then names "db" itself.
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
        // 7 is the length of "written", without its closing null.
        const SaveFileSystem::Piece piece = {"written", 7};
        saving.writeSomeGathered(file, &piece, 1);
        saving.closeFile(file);
        // A rename acts on the name and does not follow a link there: "db" becomes a plain file
        // and "real" keeps its content.
        seen =
            saving.replaceFile(*directory->directory, "new", "db") ? "renamed" : errorName(errno);
    }
    return seen + "; db " + (place.isLink("db") ? "a link" : "a file") + " " + place.content("db") +
           ", real " + place.content("real");
}

std::string hardLinkAcrossAReplacement(Place& place) {
    place.put("db", "shared");
    place.putHardLink("db", "other");
    const Platform platform = place.platform();
    const std::optional<FileIdentity> db = platform.locking.identityOf(found(place, "db"));
    const std::optional<FileIdentity> other = platform.locking.identityOf(found(place, "other"));
    std::string seen = db && other && db->sameFile(*other) ? "one file" : "two files";
    // Only "db" is moved to the new file. "other" still names the old one and keeps "shared", so
    // replacing by rename parts names that were hard links to one file. `replace` adds nothing to
    // the text when it succeeds.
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

std::string entryChangedBetweenFindingAndOpening(Place& place) {
    place.put("db", "found");
    place.put("other", "elsewhere");
    // Found before the link is put in place, and deliberately used unchanged afterwards.
    const FoundFile db = found(place, "db");
    place.putLink("db.link", "other");
    const std::optional<FoundFile> link = place.platform().reading.findFile(place.name("x"));
    if (!link) {
        return "not found";
    }
    // Another program puts a link in the place of the entry that was found.
    place.platform().saving.replaceFile(*link->directory, "db.link", "db");
    InputFiles& files = place.platform().reading;
    // The opening goes by the name as it is now and follows the new link, so it reads "elsewhere"
    // and not "found". entryIsFile is what tells the caller that the entry is not itself the file
    // that was opened.
    const InputFiles::OpenedEntry open = files.open(db);
    char bytes[16] = {};
    const std::optional<std::size_t> got = files.readAt(open.handle, 0, bytes, 16);
    files.close(open.handle);
    return "read " + std::string(bytes, got ? *got : 0) +
           (open.entryIsFile ? ", the entry is the file" : ", the entry is not the file");
}

std::string lockName(LockResult result) {
    return result == LockResult::locked ? "locked"
           : result == LockResult::busy ? "busy"
                                        : "unavailable";
}

// Two locks compete for one file through two separate openings in the same process. The second
// must be refused, which classic POSIX record locks would not do, since they belong to the process
// and do not conflict within it.
std::string lockOnTheOpenFile(Place& place) {
    place.put("db", "locked");
    const Platform platform = place.platform();
    const FoundFile db = found(place, "db");
    const InputFiles::Opened first = platform.reading.open(db);
    const InputFiles::Opened second = platform.reading.open(db);
    std::unique_ptr<FileLock> mine = platform.locking.lockFor(place.name("db"));
    const std::unique_ptr<FileLock> theirs = platform.locking.lockFor(place.name("db"));
    std::string seen = "before opening " + lockName(mine->tryBeforeOpening());
    seen += ", mine " + lockName(mine->tryOnOpenFile(first.handle));
    seen += ", theirs " + lockName(theirs->tryOnOpenFile(second.handle));
    // The lock must outlast the handle it was taken on: the other is still expected to be busy
    // after this close, and is let in only once the lock object is destroyed.
    platform.reading.close(first.handle);
    seen += ", after my file closed " + lockName(theirs->tryOnOpenFile(second.handle));
    mine.reset();
    // The lock that was refused twice is tried again on the same handle, so a busy result must not
    // spoil it for later tries.
    seen += ", after my lock went " + lockName(theirs->tryOnOpenFile(second.handle));
    platform.reading.close(second.handle);
    return seen;
}

std::string appendOnlyOfAPlainDirectory(Place& place) {
    place.put("db", "x");
    // The found file is a temporary that lives to the end of the whole expression, so its
    // directory is still held during the call.
    return place.platform().saving.appendOnly(*found(place, "db").directory) ? "append-only"
                                                                             : "plain";
}

// One behaviour: the calls to make and the exact text they must give on both platforms.
// `posixOnly` matters only for the system's own platform on Windows; in memory the row runs there
// too.
struct Row {
    const char* name;
    std::string (*act)(Place&);
    const char* seen;
    bool posixOnly;
};

// The names become parts of test names, so they must be unique and made of letters, digits and
// underscores. A change to the text a row builds needs the same change in its expected text here,
// to the character.
const Row rows[] = {
    {"CreateWriteAndRenameOver", createWriteAndRenameOver, "target: new content", false},
    {"CreateOverAnExistingName", createOverAnExistingName, "name taken, mine", false},
    {"CreateWithANameTooLong", createWithANameTooLong, "other ENAMETOOLONG, target", true},
    {"OpenExistingOfNoFile", openExistingOfNoFile, "no such file", false},
    {"FindBelowAFile", findBelowAFile, "ENOTDIR", true},
    {"OpenForReading", openForReading,
     "size 10, read 4 6789, at the end 0, folder not regular, missing not opened", true},
    {"RemoveAndList", removeAndList, "removed, again ENOENT; listed . .. b c; seen b c", false},
    {"RemoveADirectory", removeADirectory, "EISDIR; c", true},
    {"RenameOfNoFile", renameOfNoFile, "ENOENT, old", true},
    {"IdentityAcrossAReplacement", identityAcrossAReplacement,
     "entry is the open file, checked; replaced: another file; the handle keeps the first "
     "(first), second",
     true},
    {"LinkFollowedByFinding", linkFollowedByFinding, "entry db shown real/db, read linked", true},
    {"RenameOverALinkItself", renameOverALinkItself, "renamed; db a file written, real target",
     true},
    {"HardLinkAcrossAReplacement", hardLinkAcrossAReplacement,
     "one file; db replaced, other shared", true},
    {"AttributesCopied", attributesCopied, "copied 640", true},
    {"EntryChangedBetweenFindingAndOpening", entryChangedBetweenFindingAndOpening,
     "read elsewhere, the entry is not the file", true},
    {"LockOnTheOpenFile", lockOnTheOpenFile,
     "before opening unavailable, mine locked, theirs busy, after my file closed busy, after my "
     "lock went locked",
     true},
    {"AppendOnlyOfAPlainDirectory", appendOnlyOfAPlainDirectory, "plain", false},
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
#ifdef _WIN32
    // Decided before a place is made, so a skipped row creates no scratch directory. GTEST_SKIP
    // leaves the test at once.
    if (testCase.row.posixOnly && testCase.implementation == Implementation::system) {
        GTEST_SKIP() << "a behaviour of POSIX systems";
    }
#endif
    // A new place for each test, so rows can use the same entry names, such as "db", without
    // meeting one another's files.
    std::unique_ptr<Place> place;
    if (testCase.implementation == Implementation::memory) {
        place = std::make_unique<MemoryPlace>();
    } else {
        place = std::make_unique<SystemPlace>();
    }
    // The left side is a std::string, so the texts are compared by content and not by address.
    EXPECT_EQ(testCase.row.act(*place), testCase.row.seen);
}

// ValuesIn copies the cases, so the vector that cases() returns need not outlive this statement.
INSTANTIATE_TEST_SUITE_P(Rows, PlatformBehaviour, testing::ValuesIn(cases()), caseName);

}  // namespace
