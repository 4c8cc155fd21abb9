/*
 * Turns the byte stream of a non-blocking inotify descriptor into answers to single waits. A wait
 * first uses up the queued records, then reads more, and sleeps in poll only once a read brings
 * nothing. Records skipped on the way are gone for later waits too.
 */
#include "support/directory_events.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

DirectoryEvents::DirectoryEvents(const std::string& directory, std::uint32_t mask) {
    watcher = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watcher < 0 || ::inotify_add_watch(watcher, directory.c_str(), mask) < 0) {
        // Taken before close, which may change errno.
        const std::string reason = std::strerror(errno);
        if (watcher >= 0) {
            ::close(watcher);
        }
        throw std::runtime_error("cannot watch " + directory + ": " + reason);
    }
}

DirectoryEvents::~DirectoryEvents() {
    ::close(watcher);
}

bool DirectoryEvents::waitFor(std::uint32_t mask, const std::string& name,
                              std::chrono::milliseconds longest) {
    const auto deadline = std::chrono::steady_clock::now() + longest;
    for (;;) {
        // Events are taken from the front of the queue one at a time, so that those behind a
        // match stay for the next wait.
        while (queued.size() >= sizeof(inotify_event)) {
            // Copied out because the bytes in the queue need not be aligned for the struct.
            inotify_event event{};
            std::memcpy(&event, queued.data(), sizeof event);
            // `len` includes the NUL padding after the name, so a 16-byte header with `len` 16
            // takes 32 bytes.
            const std::size_t size = sizeof event + event.len;
            const std::string eventName =
                event.len > 0 ? std::string(queued.c_str() + sizeof event) : std::string();
            queued.erase(0, size);
            if ((event.mask & mask) != 0 && eventName == name) {
                return true;
            }
        }
        char buffer[64 * 1024];
        const ssize_t count = ::read(watcher, buffer, sizeof buffer);
        if (count > 0) {
            queued.append(buffer, static_cast<std::size_t>(count));
            continue;
        }
        if (count < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Checked only after a read, so even a wait of zero length sees events already there.
        if (left.count() <= 0) {
            return false;
        }
        pollfd ready{watcher, POLLIN, 0};
        ::poll(&ready, 1, static_cast<int>(left.count()));
    }
}
