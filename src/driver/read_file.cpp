#include "driver/read_file.h"

#include <sys/stat.h>

#include <cerrno>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32

int openForReading(const std::string& name) {
    return _open(name.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int openForReading(const FoundFile& found) {
    return openForReading(found.directory->path() + found.entry);
}

// Whether the open file is a regular file; its size in `size` if so.
bool isRegularFile(int handle, std::uint64_t& size) {
    struct _stati64 status {};
    if (_fstati64(handle, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
        return false;
    }
    size = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    return true;
}

void closeHandle(int handle) {
    _close(handle);
}

// One read at `offset`: the bytes read, 0 at the end, -1 on an error.
long long readOnce(int handle, std::uint64_t offset, void* destination, std::size_t count) {
    if (_lseeki64(handle, static_cast<__int64>(offset), SEEK_SET) < 0) {
        return -1;
    }
    const unsigned step = count > (1u << 30) ? (1u << 30) : static_cast<unsigned>(count);
    return _read(handle, destination, step);
}

#else

// Opens `name` relative to the directory `at`.
int openForReading(int at, const char* name) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer and some devices wait too.
    int handle = -1;
    do {
        handle = ::openat(at, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (handle < 0 && errno == EINTR);
    return handle;
}

int openForReading(const std::string& name) {
    return openForReading(AT_FDCWD, name.c_str());
}

int openForReading(const FoundFile& found) {
    return openForReading(found.directory->descriptor(), found.entry.c_str());
}

bool isRegularFile(int handle, std::uint64_t& size) {
    struct stat status {};
    if (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    size = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    // Reads of a regular file never wait anyway; the flag is cleared so that nothing depends
    // on it. A refusal changes nothing for such a file.
    const int flags = ::fcntl(handle, F_GETFL);
    if (flags >= 0) {
        ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK);
    }
    return true;
}

void closeHandle(int handle) {
    ::close(handle);
}

long long readOnce(int handle, std::uint64_t offset, void* destination, std::size_t count) {
    long long got = -1;
    do {
        got = ::pread(handle, destination, count, static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    return got;
}

#endif

}  // namespace

ReadableFile::ReadableFile(const std::string& name) : handle(openForReading(name)) {
    settle();
}

ReadableFile::ReadableFile(const FoundFile& found) : handle(openForReading(found)) {
    settle();
}

void ReadableFile::settle() {
    if (handle < 0) {
        return;
    }
    // A file whose kind cannot be told is not read either.
    if (!isRegularFile(handle, length)) {
        closeHandle(handle);
        handle = -1;
        length = 0;
        state = FileOpening::notRegularFile;
        return;
    }
    state = FileOpening::opened;
}

ReadableFile::~ReadableFile() {
    if (handle >= 0) {
        closeHandle(handle);
    }
}

std::optional<std::size_t> ReadableFile::readAt(std::uint64_t offset, void* destination,
                                                std::size_t count) {
    if (handle < 0) {
        return std::nullopt;
    }
    const long long got = readOnce(handle, offset, destination, count);
    if (got < 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(got);
}
