#include "database/save_file_system.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#endif

namespace {

using Handle = SaveFileSystem::Handle;

// The calls that take a descriptor alone, by their names on this system.
#ifdef _WIN32
int closeDescriptor(Handle file) {
    return _close(file);
}
int syncDescriptor(Handle file) {
    return _commit(file);
}
#else
int closeDescriptor(Handle file) {
    return ::close(file);
}
int syncDescriptor(Handle file) {
    return ::fsync(file);
}
#endif

#if defined(__linux__)
// Whether a refused copy of this attribute is passed over: the system keeps the security.*
// and trusted.* attributes for itself, and a file system may have no extended attributes.
bool mayPassOver(const char* name, int error) {
    if (error == EOPNOTSUPP || error == ENOTSUP) {
        return true;
    }
    return error == EPERM &&
           (std::strncmp(name, "security.", 9) == 0 || std::strncmp(name, "trusted.", 8) == 0);
}

bool copyExtendedAttributes(Handle from, Handle to) {
    std::vector<char> names;
    for (;;) {
        const ssize_t size = ::flistxattr(from, nullptr, 0);
        if (size < 0) {
            return errno == EOPNOTSUPP || errno == ENOTSUP;
        }
        names.resize(static_cast<std::size_t>(size));
        const ssize_t listed = ::flistxattr(from, names.data(), names.size());
        if (listed >= 0) {
            names.resize(static_cast<std::size_t>(listed));
            break;
        }
        if (errno != ERANGE) {  // ERANGE: an attribute was added meanwhile
            return false;
        }
    }
    std::vector<char> value;
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
        const char* name = names.data() + at;
        if (*name == '\0') {
            continue;
        }
        ssize_t length = -1;
        for (;;) {
            const ssize_t size = ::fgetxattr(from, name, nullptr, 0);
            if (size < 0) {
                break;
            }
            value.resize(static_cast<std::size_t>(size));
            length = ::fgetxattr(from, name, value.data(), value.size());
            if (length >= 0 || errno != ERANGE) {
                break;
            }
        }
        if (length < 0) {
            if (errno == ENODATA) {  // removed since the list was read
                continue;
            }
            return false;
        }
        if (::fsetxattr(to, name, value.data(), static_cast<std::size_t>(length), 0) != 0 &&
            !mayPassOver(name, errno)) {
            return false;
        }
    }
    return true;
}
#endif

class SystemFileSystem final : public SaveFileSystem {
  public:
    Handle openExisting(const HeldDirectory& directory, const std::string& entry) override {
#ifdef _WIN32
        return _open((directory.path() + entry).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
#else
        return ::openat(directory.descriptor(), entry.c_str(),
                        O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
#endif
    }

    void closeExisting(Handle file) override {
        closeDescriptor(file);
    }

    bool mayWrite(const HeldDirectory& directory, const std::string& entry) override {
#ifdef _WIN32
        return _access((directory.path() + entry).c_str(), 2) == 0;
#else
        return ::faccessat(directory.descriptor(), entry.c_str(), W_OK, AT_EACCESS) == 0;
#endif
    }

    bool appendOnly(const HeldDirectory& directory) override {
#if defined(__linux__)
        int flags = 0;  // the kernel reads and writes an int, whatever the call's name says
        return ::ioctl(directory.descriptor(), FS_IOC_GETFLAGS, &flags) == 0 &&
               (flags & FS_APPEND_FL) != 0;
#else
        (void)directory;
        return false;
#endif
    }

    Handle createExclusive(const HeldDirectory& directory, const std::string& entry,
                           unsigned permissions) override {
#ifdef _WIN32
        (void)permissions;
        return _open((directory.path() + entry).c_str(),
                     _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                     _S_IREAD | _S_IWRITE);
#else
        return ::openat(directory.descriptor(), entry.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, permissions);
#endif
    }

    bool copyAttributes(Handle from, Handle to) override {
#ifdef _WIN32
        // A replaced file on Windows carries what its directory gives a new file (see
        // replaceFile); only the old file's attributes must be readable.
        struct _stat64 status {};
        (void)to;
        return _fstat64(from, &status) == 0;
#else
        struct stat status {};
        if (::fstat(from, &status) != 0) {
            return false;
        }
        // The owner first: a change of owner clears the set-user-ID and set-group-ID bits,
        // which the permission bits then bring back.
        if (::fchown(to, status.st_uid, status.st_gid) != 0 &&
            ::fchown(to, static_cast<uid_t>(-1), status.st_gid) != 0) {
            // Neither is allowed: the new file stays this user's, in this user's group.
        }
        if (::fchmod(to, status.st_mode & 07777) != 0) {
            return false;
        }
#if defined(__linux__)
        return copyExtendedAttributes(from, to);
#else
        return true;
#endif
#endif
    }

    long long writeSomeGathered(Handle file, const Piece* pieces, std::size_t count) override {
#ifdef _WIN32
        // Piece by piece, up to the first that is not written whole; a failure after some
        // bytes were written is left for the next call to meet.
        long long total = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned size =
                pieces[i].size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(pieces[i].size);
            const long long step = _write(file, pieces[i].data, size);
            if (step < 0) {
                return total > 0 ? total : step;
            }
            total += step;
            if (static_cast<std::size_t>(step) < pieces[i].size) {  // also a piece over 1 GiB
                break;
            }
        }
        return total;
#else
        vectors.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            vectors[i].iov_base = const_cast<void*>(pieces[i].data);
            vectors[i].iov_len = pieces[i].size;
        }
        return ::writev(file, vectors.data(), static_cast<int>(count));
#endif
    }

    std::size_t pieceLimit() override {
#ifdef _WIN32
        return windowsPieceLimit;
#else
        const long limit = ::sysconf(_SC_IOV_MAX);
        if (limit > 0) {
            return static_cast<std::size_t>(limit);
        }
#ifdef IOV_MAX
        return IOV_MAX;
#else
        return 16;  // the least that POSIX allows
#endif
#endif
    }

    void startWriteback(Handle file, std::uint64_t offset, std::uint64_t length) override {
#if defined(__linux__)
        ::sync_file_range(file, static_cast<off_t>(offset), static_cast<off_t>(length),
                          SYNC_FILE_RANGE_WRITE);
#else
        (void)file;
        (void)offset;
        (void)length;
#endif
    }

    bool syncFile(Handle file) override {
        return syncDescriptor(file) == 0;
    }

    bool closeFile(Handle file) override {
        return closeDescriptor(file) == 0;
    }

    bool replaceFile(const HeldDirectory& directory, const std::string& from,
                     const std::string& to) override {
#ifdef _WIN32
        return MoveFileExA((directory.path() + from).c_str(), (directory.path() + to).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
        return ::renameat(directory.descriptor(), from.c_str(), directory.descriptor(),
                          to.c_str()) == 0;
#endif
    }

    bool removeFile(const HeldDirectory& directory, const std::string& entry) override {
#ifdef _WIN32
        return _unlink((directory.path() + entry).c_str()) == 0;
#else
        return ::unlinkat(directory.descriptor(), entry.c_str(), 0) == 0;
#endif
    }

    std::vector<std::string> entryNames(const HeldDirectory& directory) override {
        std::vector<std::string> names;
#ifdef _WIN32
        WIN32_FIND_DATAA found{};
        const HANDLE search = FindFirstFileA((directory.path() + "*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) {
            return names;
        }
        do {
            names.emplace_back(found.cFileName);
        } while (FindNextFileA(search, &found));
        FindClose(search);
#else
        // A listing of its own, so that the held descriptor's position stays as it is.
        const int listed =
            ::openat(directory.descriptor(), ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
        DIR* const entries = listed >= 0 ? ::fdopendir(listed) : nullptr;
        if (entries == nullptr) {
            if (listed >= 0) {
                ::close(listed);
            }
            return names;
        }
        while (const struct dirent* entry = ::readdir(entries)) {
            names.emplace_back(entry->d_name);
        }
        ::closedir(entries);
#endif
        return names;
    }

    void syncDirectory(const HeldDirectory& directory) override {
#ifdef _WIN32
        (void)directory;
#else
        ::fsync(directory.descriptor());
#endif
    }

    std::size_t nameLimit(const HeldDirectory& directory) override {
#ifdef _WIN32
        (void)directory;
        return 255;
#else
        const long limit = ::fpathconf(directory.descriptor(), _PC_NAME_MAX);
#ifdef NAME_MAX
        return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
#else
        return limit > 0 ? static_cast<std::size_t>(limit) : 255;
#endif
#endif
    }

  private:
#ifdef _WIN32
    // The pieces are written one by one, so any number would do; this bounds a call.
    static constexpr std::size_t windowsPieceLimit = 1024;
#else
    std::vector<struct iovec> vectors;  // kept between calls, so that a call allocates nothing
#endif
};

}  // namespace

SaveFileSystem& systemFileSystem() {
    static SystemFileSystem system;
    return system;
}

std::string nameHash(std::string_view name) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char character : name) {
        hash ^= static_cast<unsigned char>(character);
        hash *= 1099511628211ull;
    }
    static const char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = digits[hash & 0xF];
        hash >>= 4;
    }
    return text;
}
