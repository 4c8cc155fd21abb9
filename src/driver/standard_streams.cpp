#include "driver/standard_streams.h"

#include <cerrno>
#include <initializer_list>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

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

}  // namespace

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
