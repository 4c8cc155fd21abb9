/*
 * Wraps the file operations needed to write a new file and put it in place of an old one, with a
 * Windows and a POSIX body behind the same signatures. Failures come back as return values, and
 * the caller owns each handle it gets until it closes it. For a replacement to survive a power
 * loss, syncFile has to come before replaceFile and syncDirectory after it. Creating, writing,
 * syncing, closing and replacing share one countdown that can make a chosen operation fail.
 */
#include "driver/os_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <sys/xattr.h>
#endif

namespace os {

namespace {

// Operations left up to and including the one that fails; 0 means off. Set to 3, it lets two
// operations pass (3 to 2, 2 to 1), and the third brings it to 0 and fails with EIO. From then on
// it is off, so the failure strikes once.
int operationsUntilFailure = 0;

// Counts one operation; true when the injected failure strikes it.
bool injectedFailure() {
    if (operationsUntilFailure == 0) {
        return false;
    }
    if (--operationsUntilFailure != 0) {
        return false;
    }
    errno = EIO;
    return true;
}

#ifdef _WIN32
int writeSome(FileHandle file, const char* data, std::size_t size) {
    // _write returns an int, so one call is held to 1 GiB to keep the count representable;
    // writeAll loops for the rest.
    const unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
    return _write(file, data, chunk);
}
#else
long writeSome(FileHandle file, const char* data, std::size_t size) {
    return static_cast<long>(::write(file, data, size));
}
#endif

#ifndef _WIN32
// For example, 2 seconds and 5 nanoseconds give 2000000005. The cast makes the multiplication 64
// bits wide even where time_t is narrower.
std::int64_t nanoseconds(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

FileIdentity identityFrom(const struct stat& status) {
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(status.st_dev);
    identity.fileId = static_cast<std::uint64_t>(status.st_ino);
    identity.size = static_cast<std::uint64_t>(status.st_size);
#if defined(__APPLE__)
    identity.modified = nanoseconds(status.st_mtimespec);
    identity.changed = nanoseconds(status.st_ctimespec);
#else
    identity.modified = nanoseconds(status.st_mtim);
    identity.changed = nanoseconds(status.st_ctim);
#endif
    return identity;
}
#else
std::optional<FileIdentity> identityFrom(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (file == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file, &information)) {
        return std::nullopt;
    }
    // Widens before shifting, because a DWORD has only 32 bits: high 1 and low 2 give 4294967298.
    const auto join = [](DWORD high, DWORD low) {
        return (static_cast<std::uint64_t>(high) << 32) | low;
    };
    FileIdentity identity;
    identity.device = information.dwVolumeSerialNumber;
    identity.fileId = join(information.nFileIndexHigh, information.nFileIndexLow);
    identity.size = join(information.nFileSizeHigh, information.nFileSizeLow);
    identity.modified = static_cast<std::int64_t>(join(information.ftLastWriteTime.dwHighDateTime,
                                                       information.ftLastWriteTime.dwLowDateTime));
    // On Windows this field holds the creation time, on POSIX systems the time of the last status
    // change. The units differ too, 100 nanoseconds here and 1 nanosecond there.
    identity.changed = static_cast<std::int64_t>(
        join(information.ftCreationTime.dwHighDateTime, information.ftCreationTime.dwLowDateTime));
    return identity;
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

bool copyExtendedAttributes(FileHandle from, FileHandle to) {
    std::vector<char> names;
    for (;;) {
        // Asking with size 0 returns the length needed. The list can change before the second
        // call, so both calls are repeated when it no longer fits.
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
    // The list holds names that each end in a zero byte, hence the step of length plus one:
    // "user.a" and "user.b" start at 0 and 7, and the loop ends at 14.
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
        const char* name = names.data() + at;
        if (*name == '\0') {
            continue;
        }
        // Stays -1 when the size query fails, so the check behind the loop handles a failure of
        // either call, with errno still telling the cause.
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

}  // namespace

void failOperationForTesting(int operationNumber) {
    operationsUntilFailure = operationNumber < 0 ? 0 : operationNumber;
}

FileHandle createExclusive(const std::string& path, unsigned permissions) {
    if (injectedFailure()) {
        return noFile;
    }
#ifdef _WIN32
    (void)permissions;
    return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                 _S_IREAD | _S_IWRITE);
#else
    // O_EXCL makes the call fail when the name already exists, even as a symbolic link, so no
    // existing file is ever opened here. The umask may clear some of the requested permission
    // bits; setPermissions is not subject to it.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
#endif
}

bool writeAll(FileHandle file, const void* data, std::size_t size) {
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        // Counted once per pass, so a write that needs several passes counts as several operations
        // and an empty write as none. When the failure strikes with 10 bytes left, at most 5 of
        // them reach the file.
        if (injectedFailure()) {
            // The disk filled up half-way through this write.
            writeSome(file, next, size / 2);
            return false;
        }
        const auto written = writeSome(file, next, size);
        // An interrupted call has written nothing, so the same bytes are tried again.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as a failure too; otherwise a file that takes no more bytes would keep the
        // loop running forever.
        if (written <= 0) {
            return false;
        }
        next += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool setPermissions(FileHandle file, unsigned permissions) {
#ifdef _WIN32
    (void)file;
    (void)permissions;
    return true;
#else
    return ::fchmod(file, static_cast<mode_t>(permissions)) == 0;
#endif
}

bool syncFile(FileHandle file) {
    if (injectedFailure()) {
        return false;
    }
#ifdef _WIN32
    return _commit(file) == 0;
#else
    return ::fsync(file) == 0;
#endif
}

// Starts writing the range to disk on Linux without waiting for it. This only spreads the work: it
// promises no durability and its result is ignored, so syncFile is still needed.
void startWriteback(FileHandle file, std::uint64_t offset, std::uint64_t length) {
#if defined(__linux__)
    ::sync_file_range(file, static_cast<off_t>(offset), static_cast<off_t>(length),
                      SYNC_FILE_RANGE_WRITE);
#else
    (void)file;
    (void)offset;
    (void)length;
#endif
}

bool closeFile(FileHandle file) {
    // Even an injected failure releases the handle, so the caller must not close it again after
    // false.
    if (injectedFailure()) {
#ifdef _WIN32
        _close(file);
#else
        ::close(file);
#endif
        return false;
    }
#ifdef _WIN32
    return _close(file) == 0;
#else
    // Not retried after EINTR: on Linux the descriptor is already released by then, and its number
    // may belong to another file.
    return ::close(file) == 0;
#endif
}

bool replaceFile(const std::string& from, const std::string& to) {
    if (injectedFailure()) {
        return false;
    }
#ifdef _WIN32
    return MoveFileExA(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    // On POSIX systems the name leads to either the old file or the new one at every moment. Both
    // paths must lie on the same file system, or the rename fails.
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

bool removeFile(const std::string& path) {
    return std::remove(path.c_str()) == 0;
}

// Syncing a file does not cover its directory entry, so a rename needs this as well. It is done as
// far as possible: failures are not reported.
void syncDirectory(const std::string& directory) {
#ifdef _WIN32
    (void)directory;
#else
    const int handle = ::open(directory.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle >= 0) {
        ::fsync(handle);
        ::close(handle);
    }
#endif
}

std::optional<unsigned> permissionsOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    // Drops the file type and keeps the permission, set-ID and sticky bits: 0100644 becomes 0644.
    return static_cast<unsigned>(status.st_mode) & 07777u;
}

FileHandle openExisting(const std::string& path) {
#ifdef _WIN32
    return _open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
#else
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, and O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
#endif
}

void closeExisting(FileHandle file) {
#ifdef _WIN32
    _close(file);
#else
    ::close(file);
#endif
}

std::optional<FileIdentity> identityOf(FileHandle file) {
#ifdef _WIN32
    return identityFrom(reinterpret_cast<HANDLE>(_get_osfhandle(file)));
#else
    struct stat status {};
    if (::fstat(file, &status) != 0) {
        return std::nullopt;
    }
    return identityFrom(status);
#endif
}

// Follows symbolic links, so a link and its target give the same identity.
std::optional<FileIdentity> identityOf(const std::string& path) {
#ifdef _WIN32
    // Asks for the attributes alone and shares every kind of access, so that other users of the
    // file are not disturbed. The backup flag lets directories open too.
    const HANDLE file = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    std::optional<FileIdentity> identity = identityFrom(file);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
    return identity;
#else
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return identityFrom(status);
#endif
}

LockResult tryLockExclusive(FileHandle file) {
#ifdef _WIN32
    (void)file;
    return LockResult::unavailable;
#else
    // Never waits for another holder; only an interrupted call is repeated. The lock belongs to
    // the open file, so the caller must keep the handle open for as long as it needs the lock.
    for (;;) {
        if (::flock(file, LOCK_EX | LOCK_NB) == 0) {
            return LockResult::locked;
        }
        if (errno == EWOULDBLOCK || errno == EAGAIN) {
            return LockResult::busy;
        }
        if (errno != EINTR) {
            return LockResult::unavailable;  // ENOLCK, EOPNOTSUPP, EINVAL: no locks here
        }
    }
#endif
}

// A refused change of owner is tolerated, with a second try that changes the group alone, but
// failing to set the mode fails the copy. File times are not carried over.
bool copyAttributes(FileHandle from, FileHandle to) {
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
    // The owner first: a change of owner clears the set-user-ID and set-group-ID bits, which
    // the permission bits then bring back.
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

std::size_t nameLimit(const std::string& directory) {
#ifdef _WIN32
    (void)directory;
    return 255;
#else
    // pathconf gives -1 both for an error and for "no limit"; either way the fallback applies.
    const long limit = ::pathconf(directory.c_str(), _PC_NAME_MAX);
#ifdef NAME_MAX
    return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
#else
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
#endif
#endif
}

int processId() {
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<int>(::getpid());
#endif
}

}  // namespace os
