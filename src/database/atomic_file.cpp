#include "database/atomic_file.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

constexpr std::size_t bufferSize = 256 * 1024;
// Written bytes are handed to the disk in steps of this size while the writing goes on, so
// that the disk works in parallel and the sync at the commit has only the last step to wait
// for.
constexpr std::uint64_t writebackStep = 8 * 1024 * 1024;
constexpr unsigned newFilePermissions = 0664;

// The temporary file that is being written, for the clean-up at process exit and on
// interrupts. Written only outside signal handlers, before the file exists and after it is
// gone, so a handler always sees a complete name or none.
char* volatile pendingPath = nullptr;
volatile os::FileHandle pendingHandle = os::noFile;

void removePendingFile() {
    char* path = pendingPath;
    if (path == nullptr) {
        return;
    }
#ifdef _WIN32
    if (pendingHandle != os::noFile) {
        _close(pendingHandle);  // Windows cannot remove a file that is still open
    }
    _unlink(path);
#else
    ::unlink(path);
#endif
}

extern "C" void removePendingFileOnSignal(int signalNumber) {
    removePendingFile();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

void installCleanUp() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    std::atexit(removePendingFile);
    std::signal(SIGINT, removePendingFileOnSignal);
    std::signal(SIGTERM, removePendingFileOnSignal);
#ifdef SIGHUP
    std::signal(SIGHUP, removePendingFileOnSignal);
#endif
}

void setPending(const std::string& path) {
    const std::size_t length = path.size() + 1;
    char* copy = new char[length];
    std::memcpy(copy, path.c_str(), length);
    pendingPath = copy;
}

void clearPending() {
    char* path = pendingPath;
    pendingHandle = os::noFile;
    pendingPath = nullptr;
    delete[] path;
}

// The file that a write to `target` replaces: the end of its chain of symbolic links.
std::filesystem::path replacedFile(const std::string& target) {
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::canonical(target, error);
    return error ? std::filesystem::path(target) : resolved;
}

// Whether this process may write the existing file at `path`, as opening it for writing asks.
bool mayWrite(const std::string& path) {
#ifdef _WIN32
    return _access(path.c_str(), 2) == 0;
#else
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
#endif
}

}  // namespace

AtomicFile::~AtomicFile() {
    discard();
}

bool AtomicFile::create(const std::string& target) {
    installCleanUp();
    const std::filesystem::path replaced = replacedFile(target);
    targetPath = replaced.string();
    directoryPath = replaced.has_parent_path() ? replaced.parent_path().string() : ".";
    const std::optional<unsigned> oldPermissions = os::permissionsOf(targetPath);
    // The rename would replace even a file that may not be written; refuse it as an open for
    // writing would.
    if (oldPermissions && !mayWrite(targetPath)) {
        return false;
    }

    static int attempt = 0;
    for (int tries = 0; tries < 100 && handle == os::noFile; ++tries) {
        temporaryPath = targetPath + "." + std::to_string(os::processId()) + "-" +
                        std::to_string(++attempt) + ".tmp";
        setPending(temporaryPath);
        handle = os::createExclusive(temporaryPath, oldPermissions ? 0600 : newFilePermissions);
        if (handle == os::noFile) {
            const bool nameTaken = errno == EEXIST;
            clearPending();
            if (!nameTaken) {
                return false;
            }
        }
    }
    if (handle == os::noFile) {
        return false;
    }
    pendingHandle = handle;
    if (oldPermissions && !os::setPermissions(handle, *oldPermissions)) {
        discard();
        return false;
    }
    buffer.resize(bufferSize);
    return true;
}

void AtomicFile::write(const void* data, std::size_t size) {
    if (failure || handle == os::noFile) {
        failure = true;
        return;
    }
    if (size > buffer.size() - buffered) {
        flushBuffer();
        if (size >= buffer.size()) {
            writeThrough(data, size);
            return;
        }
    }
    std::memcpy(buffer.data() + buffered, data, size);
    buffered += size;
}

void AtomicFile::flushBuffer() {
    if (buffered > 0) {
        writeThrough(buffer.data(), buffered);
    }
    buffered = 0;
}

void AtomicFile::writeThrough(const void* data, std::size_t size) {
    if (failure) {
        return;
    }
    failure = !os::writeAll(handle, data, size);
    written += size;
    if (!failure && written - writebackFrom >= writebackStep) {
        os::startWriteback(handle, writebackFrom, written - writebackFrom);
        writebackFrom = written;
    }
}

bool AtomicFile::commit() {
    flushBuffer();
    bool good = !failure && handle != os::noFile && os::syncFile(handle);
    if (handle != os::noFile) {
        good = os::closeFile(handle) && good;
        handle = os::noFile;
        pendingHandle = os::noFile;
    }
    if (!good || !os::replaceFile(temporaryPath, targetPath)) {
        failure = true;
        discard();
        return false;
    }
    clearPending();
    temporaryPath.clear();
    os::syncDirectory(directoryPath);
    return true;
}

void AtomicFile::discard() {
    if (handle != os::noFile) {
        os::closeFile(handle);
        handle = os::noFile;
    }
    if (!temporaryPath.empty()) {
        os::removeFile(temporaryPath);
        temporaryPath.clear();
        clearPending();
    }
}
