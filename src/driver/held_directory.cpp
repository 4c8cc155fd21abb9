#include "driver/held_directory.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

constexpr int mostLinks = 40;

struct SplitName {
    std::string directory;  // empty or ending in a separator
    std::string entry;
};

#ifdef _WIN32

bool isSeparator(char character) {
    return character == '/' || character == '\\' || character == ':';
}

#else

bool isSeparator(char character) {
    return character == '/';
}

#endif

SplitName split(const std::string& path) {
    std::size_t cut = path.size();
    while (cut > 0 && !isSeparator(path[cut - 1])) {
        --cut;
    }
    return {path.substr(0, cut), path.substr(cut)};
}

}  // namespace

#ifdef _WIN32

HeldDirectory::HeldDirectory(int descriptor, std::string path)
    : handle(descriptor), directoryPath(std::move(path)) {}

HeldDirectory::~HeldDirectory() = default;

std::optional<FoundFile> findFile(const std::string& name) {
    SplitName parts = split(name);
    auto directory = std::make_shared<const HeldDirectory>(-1, parts.directory);
    return FoundFile{std::move(directory), parts.entry, parts.directory};
}

bool entryIsOpenFile(const FoundFile&, int) {
    return true;
}

namespace {

// The plain form of a path that the system gives with its "\\?\" prefix, which not every call
// of the ANSI interface takes.
std::string withoutLongPrefix(std::string path) {
    if (path.rfind("\\\\?\\UNC\\", 0) == 0) {
        return "\\" + path.substr(7);
    }
    if (path.rfind("\\\\?\\", 0) == 0) {
        return path.substr(4);
    }
    return path;
}

}  // namespace

FoundFile settleLocation(const FoundFile& found, int descriptor) {
    const auto file = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    std::vector<char> path(32768);
    const DWORD length = GetFinalPathNameByHandleA(
        file, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (file == INVALID_HANDLE_VALUE || length == 0 || length >= path.size()) {
        return found;  // the name as given, then
    }
    SplitName parts = split(withoutLongPrefix(std::string(path.data(), length)));
    auto directory = std::make_shared<const HeldDirectory>(-1, parts.directory);
    return FoundFile{std::move(directory), parts.entry, found.shownDirectory};
}

#else

HeldDirectory::HeldDirectory(int descriptor, std::string path)
    : handle(descriptor), directoryPath(std::move(path)) {}

HeldDirectory::~HeldDirectory() {
    if (handle >= 0) {
        ::close(handle);
    }
}

namespace {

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
#ifdef O_PATH
    if (handle < 0 && errno == EACCES) {
        handle = ::openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
#endif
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
            errno = ENAMETOOLONG;
            return std::nullopt;
        }
        target.resize(target.size() * 2);
    }
}

}  // namespace

std::optional<FoundFile> findFile(const std::string& name) {
    SplitName parts = split(name);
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
        std::optional<std::string> target;
        if (links == mostLinks) {
            errno = ELOOP;
        } else {
            target = readLink(directory, entry, static_cast<std::size_t>(status.st_size));
        }
        if (!target) {
            const int error = errno;
            ::close(directory);
            errno = error;
            return std::nullopt;
        }
        SplitName next = split(*target);
        if (!next.directory.empty()) {
            const int moved = openDirectory(directory, next.directory);
            const int error = errno;
            ::close(directory);
            if (moved < 0) {
                errno = error;
                return std::nullopt;
            }
            directory = moved;
            shownDirectory =
                next.directory.front() == '/' ? next.directory : shownDirectory + next.directory;
        }
        entry = next.entry;
    }
    auto held = std::make_shared<const HeldDirectory>(directory, std::string());
    return FoundFile{std::move(held), entry, shownDirectory};
}

bool entryIsOpenFile(const FoundFile& found, int descriptor) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(descriptor, &opened) == 0 &&
           ::fstatat(found.directory->descriptor(), found.entry.c_str(), &named,
                     AT_SYMLINK_NOFOLLOW) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

FoundFile settleLocation(const FoundFile& found, int) {
    return found;
}

#endif
