// A file's identity as POSIX systems give it: stat's device, file number, size and the times of
// the last modification and attribute change, in nanoseconds.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "platform/file_identity.h"

// The times of the last modification and attribute change: st_mtim and st_ctim as POSIX.1-2008
// names them, st_mtimespec and st_ctimespec on macOS.
#if ZEM10K_HAVE_STAT_MTIM
inline const struct timespec& modificationTimeOf(const struct stat& status) {
    return status.st_mtim;
}
inline const struct timespec& changeTimeOf(const struct stat& status) {
    return status.st_ctim;
}
#else
inline const struct timespec& modificationTimeOf(const struct stat& status) {
    return status.st_mtimespec;
}
inline const struct timespec& changeTimeOf(const struct stat& status) {
    return status.st_ctimespec;
}
#endif

inline FileIdentity identityFromStatus(const struct stat& status) {
    const auto nanoseconds = [](const struct timespec& time) {
        return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
    };
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(status.st_dev);
    identity.fileId = static_cast<std::uint64_t>(status.st_ino);
    identity.size = static_cast<std::uint64_t>(status.st_size);
    identity.modified = nanoseconds(modificationTimeOf(status));
    identity.changed = nanoseconds(changeTimeOf(status));
    return identity;
}
