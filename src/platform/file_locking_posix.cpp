// The system's FileLocking on POSIX systems: flock on the open file, fstat and fstatat for the
// identities, the steady clock and a sleep for the wait.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <thread>

#include "platform/file_locking.h"

namespace {

std::int64_t nanoseconds(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

FileIdentity identityFrom(const struct stat& status) {
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(status.st_dev);
    identity.fileId = static_cast<std::uint64_t>(status.st_ino);
    identity.size = static_cast<std::uint64_t>(status.st_size);
    identity.modified = nanoseconds(status.st_mtim);
    identity.changed = nanoseconds(status.st_ctim);
    return identity;
}

class SystemFileLocking final : public FileLocking {
  public:
    bool locksByName() override { return false; }

    LockResult tryLockName(const std::string&) override { return LockResult::unavailable; }

    // An advisory lock on the whole file, held until the handle is closed.
    LockResult tryLockFile(InputFiles::Handle file) override {
        for (;;) {
            if (::flock(file, LOCK_EX | LOCK_NB) == 0) {
                return LockResult::locked;
            }
            if (errno == EWOULDBLOCK || errno == EAGAIN) {
                return LockResult::busy;
            }
            if (errno != EINTR) {
                return LockResult::unavailable;  // ENOLCK, EOPNOTSUPP, EINVAL: no locks here
            }
        }
    }

    std::optional<FileIdentity> identityOf(InputFiles::Handle file) override {
        struct stat status {};
        if (::fstat(file, &status) != 0) {
            return std::nullopt;
        }
        return identityFrom(status);
    }

    std::optional<FileIdentity> identityOf(const FoundFile& found) override {
        struct stat status {};
        if (::fstatat(found.directory->descriptor(), found.entry.c_str(), &status,
                      AT_SYMLINK_NOFOLLOW) != 0) {
            return std::nullopt;
        }
        return identityFrom(status);
    }

    Clock::time_point now() override { return Clock::now(); }

    void pause(std::chrono::milliseconds length) override { std::this_thread::sleep_for(length); }
};

}  // namespace

FileLocking& systemFileLocking() {
    // Never destroyed: files that stay open to the end of the process are closed through it.
    static SystemFileLocking& locking = *new SystemFileLocking;
    return locking;
}
