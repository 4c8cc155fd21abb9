#include "database/database_lock.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "database/save_file_system.h"
#include "driver/console.h"
#include "driver/read_file.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <cctype>
#include <vector>
#else
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#endif

namespace {

// What tells one file from another and shows a change of its content: the device and the
// file's number on it, its size, and the times of its last modification and attribute change.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t fileId = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds
    std::int64_t changed = 0;   // nanoseconds; the creation time on Windows
    bool sameFile(const FileIdentity& other) const {
        return device == other.device && fileId == other.fileId;
    }
    bool operator==(const FileIdentity& other) const {
        return sameFile(other) && size == other.size && modified == other.modified &&
               changed == other.changed;
    }
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};
#ifdef _WIN32

std::optional<FileIdentity> identityFrom(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (file == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file, &information)) {
        return std::nullopt;
    }
    const auto join = [](DWORD high, DWORD low) {
        return (static_cast<std::uint64_t>(high) << 32) | low;
    };
    FileIdentity identity;
    identity.device = information.dwVolumeSerialNumber;
    identity.fileId = join(information.nFileIndexHigh, information.nFileIndexLow);
    identity.size = join(information.nFileSizeHigh, information.nFileSizeLow);
    identity.modified = static_cast<std::int64_t>(join(information.ftLastWriteTime.dwHighDateTime,
                                                       information.ftLastWriteTime.dwLowDateTime));
    identity.changed = static_cast<std::int64_t>(
        join(information.ftCreationTime.dwHighDateTime, information.ftCreationTime.dwLowDateTime));
    return identity;
}

// The entry's own identity, not that of a file it links to; none when its attributes cannot be
// read.
std::optional<FileIdentity> identityOf(const FoundFile& found) {
    const std::string path = found.directory->path() + found.entry;
    const HANDLE file = CreateFileA(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    std::optional<FileIdentity> identity = identityFrom(file);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
    return identity;
}

#else

std::int64_t nanoseconds(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

FileIdentity identityFrom(const struct stat& status) {
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(status.st_dev);
    identity.fileId = static_cast<std::uint64_t>(status.st_ino);
    identity.size = static_cast<std::uint64_t>(status.st_size);
#if defined(__APPLE__)
    identity.modified = nanoseconds(status.st_mtimespec);
    identity.changed = nanoseconds(status.st_ctimespec);
#else
    identity.modified = nanoseconds(status.st_mtim);
    identity.changed = nanoseconds(status.st_ctim);
#endif
    return identity;
}

// None when the attributes cannot be read.
std::optional<FileIdentity> identityOf(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        return std::nullopt;
    }
    return identityFrom(status);
}

// The entry's own identity, not that of a file it links to.
std::optional<FileIdentity> identityOf(const FoundFile& found) {
    struct stat status {};
    if (::fstatat(found.directory->descriptor(), found.entry.c_str(), &status,
                  AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
    }
    return identityFrom(status);
}

enum class LockResult { locked, busy, unavailable };

// An advisory lock on the whole file, exclusive among the programs that lock it, held until
// the handle is closed. Does not wait: `busy` when another holds it, `unavailable` when the
// system or the file system cannot lock.
LockResult tryLockExclusive(int descriptor) {
    for (;;) {
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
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

#endif

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds longestWait(30);

std::optional<FileIdentity> loadedFile;
std::optional<FoundFile> loadedLocation;
bool locked = false;

[[noreturn]] void inUse(const std::string& name) {
    fail(name + " is in use by another run");
}

// A run's wait for the lock, which another run holds: at most `longestWait` from the start of
// the try to lock, and once the wait has lasted `noticeAfter`, one line that tells the player
// so, flushed at once, so that a waiting run does not look hung. Nothing is printed when the
// lock comes sooner.
class LockWait {
  public:
    explicit LockWait(const std::string& name) : name(name), began(Clock::now()) {}

    // Called each time the lock was found taken: prints the line when its time has come, and
    // gives the time to wait before the next try or the next look at the clock (at most
    // `longest`), or none when the wait is over.
    std::optional<std::chrono::milliseconds> busy(std::chrono::milliseconds longest) {
        const Clock::time_point now = Clock::now();
        if (now >= began + longestWait) {
            return std::nullopt;
        }
        if (!told && now >= began + noticeAfter) {
            print("warning: " + name + " is in use by another run; waiting up to " +
                  std::to_string(longestWait.count()) + " s\n");
            flushOutput();
            told = true;
        }
        const Clock::time_point next = told ? began + longestWait : began + noticeAfter;
        return std::min(longest, std::chrono::ceil<std::chrono::milliseconds>(next - now));
    }

  private:
    static constexpr std::chrono::seconds noticeAfter{1};
    std::string name;
    Clock::time_point began;
    bool told = false;
};

#ifdef _WIN32

HANDLE lockMutex = nullptr;

}  // namespace

// The full path in one spelling: Windows compares names without regard to case and takes
// either slash.
std::string databaseMutexName(const std::string& name) {
    std::vector<char> full(32768);
    const DWORD length =
        GetFullPathNameA(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    std::string path = length > 0 && length < full.size() ? std::string(full.data(), length) : name;
    for (char& character : path) {
        character = character == '\\'
                        ? '/'
                        : static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    }
    return "zem10k-database-" + nameHash(path);
}

namespace {

// The database opened where no lock can be had: its identity and place recorded all the same.
std::shared_ptr<ReadableFile> openUnlocked(const std::string& name) {
    const std::optional<FoundFile> found = findFile(name);
    auto file = std::make_shared<ReadableFile>(*found);
    if (file->opening() == FileOpening::opened) {
        loadedFile = identityFrom(reinterpret_cast<HANDLE>(_get_osfhandle(file->descriptor())));
        loadedLocation = settleLocation(*found, file->descriptor());
    }
    return file;
}

std::shared_ptr<ReadableFile> takeLock(const std::string& name) {
    if (lockMutex != nullptr) {
        ReleaseMutex(lockMutex);
        CloseHandle(lockMutex);
        lockMutex = nullptr;
        locked = false;
    }
    HANDLE mutex = CreateMutexA(nullptr, FALSE, databaseMutexName(name).c_str());
    if (mutex == nullptr) {
        return openUnlocked(name);
    }
    LockWait waiting(name);
    DWORD waited = WaitForSingleObject(mutex, 0);
    while (waited == WAIT_TIMEOUT) {
        const std::optional<std::chrono::milliseconds> next = waiting.busy(longestWait);
        if (!next) {
            CloseHandle(mutex);
            inUse(name);
        }
        waited = WaitForSingleObject(mutex, static_cast<DWORD>(next->count()));
    }
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(mutex);
        return openUnlocked(name);
    }
    lockMutex = mutex;  // released when the process ends
    locked = true;
    // An open file could not be replaced here, so the caller closes it after loading.
    const std::optional<FoundFile> found = findFile(name);
    auto file = std::make_shared<ReadableFile>(*found);
    if (file->opening() == FileOpening::opened) {
        loadedFile = identityFrom(reinterpret_cast<HANDLE>(_get_osfhandle(file->descriptor())));
        loadedLocation = settleLocation(*found, file->descriptor());
    }
    return file;
}

#else

// The open database while this run holds its lock: the lock goes with the descriptor.
std::shared_ptr<ReadableFile> lockedFile;

std::shared_ptr<ReadableFile> takeLock(const std::string& name) {
    lockedFile.reset();
    locked = false;
    LockWait waiting(name);
    const Clock::time_point deadline = Clock::now() + longestWait;
    std::chrono::milliseconds step(5);
    for (;;) {
        const std::optional<FoundFile> found = findFile(name);
        if (!found) {
            return std::make_shared<ReadableFile>();
        }
        auto file = std::make_shared<ReadableFile>(*found);
        if (file->opening() != FileOpening::opened) {
            return file;
        }
        if (!entryIsOpenFile(*found, file->descriptor())) {
            // The name changed between finding the file and opening it.
            if (Clock::now() >= deadline) {
                file.reset();
                fail("can't open " + name);
            }
            continue;
        }
        LockResult result = tryLockExclusive(file->descriptor());
        while (result == LockResult::busy) {
            // Pauses between two tries grow from 5 ms to 100 ms.
            const std::optional<std::chrono::milliseconds> pause = waiting.busy(step);
            if (!pause) {
                file.reset();
                inUse(name);
            }
            std::this_thread::sleep_for(*pause);
            step = std::min(step * 2, std::chrono::milliseconds(100));
            result = tryLockExclusive(file->descriptor());
        }
        const std::optional<FileIdentity> opened = identityOf(file->descriptor());
        const std::optional<FileIdentity> named = identityOf(*found);
        if (!opened) {
            file.reset();
            fail("can't open " + name);
        }
        if (!named || !opened->sameFile(*named)) {
            // The run before this one replaced the file while this one waited.
            continue;
        }
        loadedFile = opened;
        loadedLocation = found;
        if (result == LockResult::locked) {
            lockedFile = file;  // held until the process ends
            locked = true;
        }
        return file;
    }
}

#endif

}  // namespace

std::shared_ptr<ReadableFile> openLockedDatabase(const std::string& name) {
    loadedFile.reset();
    loadedLocation.reset();
    return takeLock(name);
}

const std::optional<FoundFile>& openedDatabase() {
    return loadedLocation;
}

bool holdsDatabaseLock() {
    return locked;
}

bool databaseUnchanged() {
    if (!loadedFile || !loadedLocation) {
        return true;
    }
    const std::optional<FileIdentity> now = identityOf(*loadedLocation);
    return now && *now == *loadedFile;
}
