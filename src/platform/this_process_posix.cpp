// The process on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <initializer_list>

#include "platform/file_identity_posix.h"
#include "platform/this_process.h"

namespace {

bool isClosed(int stream) {
    // Reading the descriptor's flags changes nothing, and EBADF alone counts as closed: any other
    // failure leaves the stream as it is.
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
    // Another number came back, as when stream 0 could not be filled and the opening for stream 1
    // takes 0: the device is copied onto `stream` and the spare descriptor is closed.
    const bool moved = ::dup2(nothing, stream) == stream;
    ::close(nothing);
    return moved;
}

}  // namespace

int processId() {
    return static_cast<int>(::getpid());
}

std::vector<std::string> programArguments(int argc, char** argv) {
    // With an `argc` of 0 the range is empty rather than starting behind its end.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool openClosedStandardStreams() {
    bool allOpen = true;
    // Ascending order matters: once 0 is open, the opening for 1 cannot land on 0. A failure does
    // not stop the later streams from being tried.
    for (const int stream : {0, 1, 2}) {
        if (isClosed(stream) && !putOnNullDevice(stream)) {
            allOpen = false;
        }
    }
    return allOpen;
}

void useRawOutput() {}

void ignoreFailedWriteSignals() {
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

std::optional<FileIdentity> standardStreamFile(int stream) {
    struct stat status {};
    if (::fstat(stream, &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return identityFromStatus(status);
}
