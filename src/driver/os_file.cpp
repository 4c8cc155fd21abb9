#include "driver/os_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace os {

namespace {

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
    const unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
    return _write(file, data, chunk);
}
#else
long writeSome(FileHandle file, const char* data, std::size_t size) {
    return static_cast<long>(::write(file, data, size));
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
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
#endif
}

bool writeAll(FileHandle file, const void* data, std::size_t size) {
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        if (injectedFailure()) {
            // The disk filled up half-way through this write.
            writeSome(file, next, size / 2);
            return false;
        }
        const auto written = writeSome(file, next, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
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
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

bool removeFile(const std::string& path) {
    return std::remove(path.c_str()) == 0;
}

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
    return static_cast<unsigned>(status.st_mode) & 07777u;
}

int processId() {
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<int>(::getpid());
#endif
}

}  // namespace os
