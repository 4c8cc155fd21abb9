// The system's FileLocking on POSIX systems: flock on the open file, kept with a duplicate of its
// descriptor; the steady clock and a sleep for the wait.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/file_locking.h"
#include "platform/process_instance.h"

namespace {

// An advisory lock on the whole open file. The lock belongs to the file as opened, so a
// duplicate of the descriptor keeps it after the descriptor that was locked is closed, until the
// object goes.
class FlockOnOpenFile final : public FileLock {
  public:
    FlockOnOpenFile() = default;
    FlockOnOpenFile(const FlockOnOpenFile&) = delete;
    FlockOnOpenFile& operator=(const FlockOnOpenFile&) = delete;
    ~FlockOnOpenFile() override {
        if (kept >= 0) {
            ::close(kept);
        }
    }

    LockResult tryBeforeOpening() override { return LockResult::unavailable; }

    LockResult tryOnOpenFile(InputFiles::Handle file) override {
        for (;;) {
            if (::flock(file, LOCK_EX | LOCK_NB) == 0) {
                return keep(file);
            }
            if (errno == EWOULDBLOCK || errno == EAGAIN) {
                return LockResult::busy;
            }
            if (errno != EINTR) {
                return LockResult::unavailable;  // ENOLCK, EOPNOTSUPP, EINVAL: no locks here
            }
        }
    }

  private:
    LockResult keep(InputFiles::Handle file) {
        const int duplicate = ::fcntl(file, F_DUPFD_CLOEXEC, 0);
        if (duplicate < 0) {
            ::flock(file, LOCK_UN);
            return LockResult::unavailable;
        }
        if (kept >= 0) {
            ::close(kept);  // a lock taken before on another opening
        }
        kept = duplicate;
        return LockResult::locked;
    }

    int kept = -1;
};

class SystemFileLocking final : public FileLocking {
  public:
    std::unique_ptr<FileLock> lockFor(const std::string&) override {
        return std::make_unique<FlockOnOpenFile>();
    }

    Clock::time_point now() override { return Clock::now(); }

    void pause(std::chrono::milliseconds length) override { std::this_thread::sleep_for(length); }
};

}  // namespace

FileLocking& systemFileLocking() {
    return processInstance<SystemFileLocking>();
}
