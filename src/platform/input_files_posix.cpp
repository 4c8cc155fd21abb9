// The system's InputFiles on POSIX systems: openat, fstatat, readlinkat and pread relative to
// held directory descriptors; the links of a file's own name are followed here, under the
// system's protection of links in shared directories (link_protection.h). The held directories
// that finding makes (held_directory.h) keep the descriptors it opens, until they are let go.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <utility>
#include <vector>

#include "platform/file_identity_posix.h"
#include "platform/input_files.h"
#include "platform/link_protection.h"
#include "platform/path_parts.h"
#include "platform/process_instance.h"

// A database of 2 GiB or more is opened, measured and read at its offsets only with a 64-bit
// off_t (cmake/SystemFeatures.cmake asks for it on 32-bit systems).
static_assert(sizeof(off_t) >= 8, "off_t must have 64 bits: build with _FILE_OFFSET_BITS=64");

namespace {

constexpr int mostLinks = 40;

// The flag that opens a directory as a place alone, where the system has one.
#ifdef O_PATH
constexpr int placeOnly = O_PATH;
#else
constexpr int placeOnly = 0;
#endif

// Whether the system protects links in shared directories (link_protection.h): Linux's
// setting fs.protected_symlinks at 1 or more, or unreadable, which is taken as the
// distributions' default; read once.
bool systemProtectsLinks() {
    static const bool protects = [] {
        std::ifstream setting("/proc/sys/fs/protected_symlinks");
        int value = 1;
        if (!(setting >> value)) {
            return true;
        }
        return value >= 1;
    }();
    return protects;
}

// Opens `path` as a directory relative to `at`; never waits (a FIFO put in its place does not
// open) and is not inherited by programs started later. A directory that may be searched but
// not read is held as a place alone where the system allows it (Linux's O_PATH): files in it
// can be opened, created, renamed and removed all the same, but it cannot be listed or synced.
int openDirectory(int at, const std::string& path) {
    const char* const name = path.empty() ? "." : path.c_str();
    int handle = -1;
    do {
        handle = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0 && errno == EACCES && placeOnly != 0) {
        handle = ::openat(at, name, placeOnly | O_DIRECTORY | O_CLOEXEC);
    }
    return handle;
}

// The target of the link `entry` in `directory`, of which the system said it is `size` bytes.
std::optional<std::string> readLink(int directory, const std::string& entry, std::size_t size) {
    // A link's length as the system reports it may be 0 or out of date; the buffer grows until
    // the target fits, up to the longest path a system takes.
    constexpr std::size_t longestTarget = 64 * 1024;
    std::vector<char> target(size < 256 ? 256 : size + 1);
    for (;;) {
        const ssize_t length = ::readlinkat(directory, entry.c_str(), target.data(), target.size());
        if (length < 0) {
            return std::nullopt;
        }
        if (static_cast<std::size_t>(length) < target.size()) {
            return std::string(target.data(), static_cast<std::size_t>(length));
        }
        if (target.size() >= longestTarget) {
            return std::nullopt;
        }
        target.resize(target.size() * 2);
    }
}

// Opens `name` relative to the directory `at` for reading; keeps it only as a regular file.
InputFiles::Opening openForReading(int at, const char* name) {
    InputFiles::Opening opened;
    // Without O_NONBLOCK, opening a FIFO waits for a writer and some devices wait too.
    int handle = -1;
    do {
        handle = ::openat(at, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0) {
        return opened;
    }
    struct stat status {};
    // A file whose kind cannot be told is not read either.
    if (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(handle);
        opened.outcome = OpeningOutcome::notRegularFile;
        return opened;
    }
    // Reads of a regular file never wait anyway; the flag is cleared so that nothing depends
    // on it. A refusal changes nothing for such a file.
    const int flags = ::fcntl(handle, F_GETFL);
    if (flags >= 0) {
        ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK);
    }
    opened.handle = handle;
    opened.outcome = OpeningOutcome::opened;
    opened.size = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    return opened;
}

class SystemInputFiles final : public InputFiles {
  public:
    std::optional<FoundFile> findFile(const std::string& name) override {
        PathParts parts = splitPath(name, "/");
        int directory = openDirectory(AT_FDCWD, parts.directory);
        if (directory < 0) {
            return std::nullopt;
        }
        std::string shownDirectory = parts.directory;
        std::string entry = parts.entry;
        for (int links = 0;; ++links) {
            struct stat status {};
            if (entry.empty() ||
                ::fstatat(directory, entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISLNK(status.st_mode)) {
                break;  // what is not there, or not a link, is for the opening to tell
            }
            // Past the 40th link, or where the system's protection would not follow it, the
            // chain ends here.
            std::optional<std::string> target;
            struct stat place {};
            if (links < mostLinks && ::fstat(directory, &place) == 0 &&
                mayFollowLink(systemProtectsLinks(),
                              {static_cast<std::uint32_t>(status.st_uid),
                               static_cast<std::uint32_t>(place.st_uid),
                               static_cast<std::uint32_t>(place.st_mode & 07777)},
                              static_cast<std::uint32_t>(::geteuid()))) {
                target = readLink(directory, entry, static_cast<std::size_t>(status.st_size));
            }
            if (!target) {
                ::close(directory);
                return std::nullopt;
            }
            PathParts next = splitPath(*target, "/");
            if (!next.directory.empty()) {
                const int moved = openDirectory(directory, next.directory);
                ::close(directory);
                if (moved < 0) {
                    return std::nullopt;
                }
                directory = moved;
                shownDirectory = next.directory.front() == '/' ? next.directory
                                                               : shownDirectory + next.directory;
            }
            entry = next.entry;
        }
        auto held = std::make_shared<const HeldDirectory>(directory, std::string());
        return FoundFile{std::move(held), entry, shownDirectory};
    }

    Opening open(const std::string& name) override {
        return openForReading(AT_FDCWD, name.c_str());
    }

    EntryOpening open(const FoundFile& found) override {
        EntryOpening opened;
        static_cast<Opening&>(opened) =
            openForReading(found.directory->descriptor(), found.entry.c_str());
        if (opened.handle != noFile) {
            struct stat open {};
            struct stat named {};
            opened.entryIsFile = ::fstat(opened.handle, &open) == 0 &&
                                 ::fstatat(found.directory->descriptor(), found.entry.c_str(),
                                           &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                                 open.st_dev == named.st_dev && open.st_ino == named.st_ino;
            opened.location = found;
        }
        return opened;
    }

    std::optional<FileIdentity> identityWithoutReading(const std::string& name) override {
        struct stat status {};
        if (::fstatat(AT_FDCWD, name.c_str(), &status, 0) != 0) {
            return std::nullopt;
        }
        return identityFromStatus(status);
    }

    std::optional<FileIdentity> identityOfOpenFile(Handle file) override {
        struct stat status {};
        if (::fstat(file, &status) != 0) {
            return std::nullopt;
        }
        return identityFromStatus(status);
    }

    std::optional<FileIdentity> identityOfEntry(const FoundFile& found) override {
        struct stat status {};
        if (::fstatat(found.directory->descriptor(), found.entry.c_str(), &status,
                      AT_SYMLINK_NOFOLLOW) != 0) {
            return std::nullopt;
        }
        return identityFromStatus(status);
    }

    std::optional<std::size_t> readAt(Handle file, std::uint64_t offset, void* destination,
                                      std::size_t count) override {
        ssize_t got = -1;
        do {
            got = ::pread(file, destination, count, static_cast<off_t>(offset));
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            return std::nullopt;
        }
        return static_cast<std::size_t>(got);
    }

    void close(Handle file) override { ::close(file); }
};

}  // namespace

// A held directory: its descriptor, closed when the directory is let go.
HeldDirectory::HeldDirectory(int descriptor, std::string path)
    : handle(descriptor), directoryPath(std::move(path)) {}

HeldDirectory::~HeldDirectory() {
    if (handle >= 0) {
        ::close(handle);
    }
}

InputFiles& systemInputFiles() {
    return processInstance<SystemInputFiles>();
}
