#include "driver/process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <initializer_list>
#include <new>
#include <stdexcept>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <optional>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "driver/console.h"

namespace {

#ifndef _WIN32

bool isClosed(int stream) {
    return ::fcntl(stream, F_GETFD) == -1 && errno == EBADF;
}

bool putOnNullDevice(int stream) {
    int nothing = -1;
    do {
        nothing = ::open("/dev/null", O_RDWR | O_NOCTTY);
    } while (nothing < 0 && errno == EINTR);
    if (nothing < 0) {
        return false;
    }
    // The lowest free number is taken, which is this one when the lower ones are open.
    if (nothing == stream) {
        return true;
    }
    const bool moved = ::dup2(nothing, stream) == stream;
    ::close(nothing);
    return moved;
}

#endif

bool openClosedStandardStreams() {
#ifdef _WIN32
    // The C runtime takes descriptors 0, 1 and 2 at start-up whether or not the process was
    // given standard handles (one without a handle gets a slot that writes nowhere), so no
    // file the program opens can take their numbers.
    return true;
#else
    bool allOpen = true;
    for (const int stream : {0, 1, 2}) {
        if (isClosed(stream) && !putOnNullDevice(stream)) {
            allOpen = false;
        }
    }
    return allOpen;
#endif
}

// What tells one file from another: its device (on Windows its volume) and its number there.
struct FileKey {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    bool operator==(const FileKey& other) const {
        return device == other.device && file == other.file;
    }
};

#ifdef _WIN32

std::optional<FileKey> keyOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (file == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file, &information)) {
        return std::nullopt;
    }
    return FileKey{
        information.dwVolumeSerialNumber,
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

// The file behind a standard stream, when it is a file on a disk.
std::optional<FileKey> streamFile(int stream) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(stream));
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) {
        return std::nullopt;
    }
    return keyOf(handle);
}

std::optional<FileKey> namedFile(const std::string& name) {
    const HANDLE file = CreateFileA(name.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    std::optional<FileKey> key = keyOf(file);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
    return key;
}

#else

std::optional<FileKey> streamFile(int stream) {
    struct stat status {};
    if (::fstat(stream, &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return FileKey{static_cast<std::uint64_t>(status.st_dev),
                   static_cast<std::uint64_t>(status.st_ino)};
}

std::optional<FileKey> namedFile(const std::string& name) {
    struct stat status {};
    if (::stat(name.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return FileKey{static_cast<std::uint64_t>(status.st_dev),
                   static_cast<std::uint64_t>(status.st_ino)};
}

#endif

void report(const char* text, const char* detail) noexcept {
    flushOutput();
    std::fputs(text, stderr);
    std::fputs(detail, stderr);
    std::fputs("\n", stderr);
    std::fflush(stderr);
}

}  // namespace

bool prepareProcess() {
    // First of all, so that no file opened later can take the number of a closed stream.
    if (!openClosedStandardStreams()) {
        return false;
    }
    useRawOutput();
#ifdef SIGXFSZ
    // A file size limit then makes the write fail, which is reported, instead of killing us.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
#ifdef SIGPIPE
    // Standard output into a pipe whose reader has gone is a failed write, which saving checks.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    return true;
}

void refuseInputsThatAreOutput(const std::vector<std::string>& inputs) {
    const std::optional<FileKey> output = streamFile(1);
    const std::optional<FileKey> errors = streamFile(2);
    if (!output && !errors) {
        return;
    }
    const std::string* refused = nullptr;
    bool outputIsInput = false;
    bool errorsIsInput = false;
    for (const std::string& name : inputs) {
        const std::optional<FileKey> input = namedFile(name);
        if (!input) {
            continue;
        }
        const bool isOutput = output && *input == *output;
        const bool isErrors = errors && *input == *errors;
        if ((isOutput || isErrors) && refused == nullptr) {
            refused = &name;
        }
        outputIsInput = outputIsInput || isOutput;
        errorsIsInput = errorsIsInput || isErrors;
    }
    if (refused == nullptr) {
        return;
    }
    const std::string message =
        "zem10k: " + *refused + " is also the output of this run; nothing was read or written\n";
    if (!outputIsInput) {
        std::fputs(message.c_str(), stdout);
        std::fflush(stdout);
    } else if (!errorsIsInput) {
        std::fputs(message.c_str(), stderr);
        std::fflush(stderr);
    }
    std::exit(1);
}

int reportException() noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        report("zem10k: out of memory", "");
    } catch (const std::length_error&) {
        report("zem10k: out of memory", "");
    } catch (const std::exception& exception) {
        report("zem10k: internal error: ", exception.what());
    } catch (...) {
        report("zem10k: internal error: ", "an exception of unknown type");
    }
    return exceptionExitStatus;
}
