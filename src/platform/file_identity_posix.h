// A file's identity as POSIX systems give it: stat's device, file number, size and the times of
// the last modification and attribute change, in nanoseconds.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "platform/file_identity.h"

inline FileIdentity identityOfStatus(const struct stat& status) {
    const auto nanoseconds = [](const struct timespec& time) {
        return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
    };
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(status.st_dev);
    identity.fileId = static_cast<std::uint64_t>(status.st_ino);
    identity.size = static_cast<std::uint64_t>(status.st_size);
    identity.modified = nanoseconds(status.st_mtim);
    identity.changed = nanoseconds(status.st_ctim);
    return identity;
}
