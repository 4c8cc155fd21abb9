#include "driver/process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <initializer_list>
#include <new>
#include <stdexcept>

#ifndef _WIN32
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
