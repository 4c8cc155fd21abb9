#include "database/database_lock.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "database/name_hash.h"
#include "driver/fail.h"
#include "driver/os_file.h"

#ifdef _WIN32
#include <windows.h>

#include <cctype>
#include <vector>
#endif

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds longestWait(30);

std::optional<os::FileIdentity> loadedFile;
bool locked = false;

[[noreturn]] void inUse(const std::string& name) {
    fail(name + " is in use by another run");
}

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

void takeLock(const std::string& name) {
    if (lockMutex != nullptr) {
        ReleaseMutex(lockMutex);
        CloseHandle(lockMutex);
        lockMutex = nullptr;
        locked = false;
    }
    HANDLE mutex = CreateMutexA(nullptr, FALSE, databaseMutexName(name).c_str());
    if (mutex == nullptr) {
        return;
    }
    const DWORD waited = WaitForSingleObject(
        mutex, static_cast<DWORD>(std::chrono::milliseconds(longestWait).count()));
    if (waited == WAIT_TIMEOUT) {
        CloseHandle(mutex);
        inUse(name);
    }
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(mutex);
        return;
    }
    lockMutex = mutex;  // released when the process ends
    locked = true;
    loadedFile = os::identityOf(name);
}

#else

os::FileHandle lockHandle = os::noFile;

// A pause between two tries that grows from 5 ms to 100 ms.
void pause(std::chrono::milliseconds& step) {
    std::this_thread::sleep_for(step);
    step = std::min(step * 2, std::chrono::milliseconds(100));
}

void takeLock(const std::string& name) {
    if (lockHandle != os::noFile) {
        os::closeExisting(lockHandle);
        lockHandle = os::noFile;
        locked = false;
    }
    const Clock::time_point deadline = Clock::now() + longestWait;
    std::chrono::milliseconds step(5);
    for (;;) {
        const os::FileHandle file = os::openExisting(name);
        if (file == os::noFile) {
            return;
        }
        os::LockResult result = os::tryLockExclusive(file);
        while (result == os::LockResult::busy) {
            if (Clock::now() >= deadline) {
                os::closeExisting(file);
                inUse(name);
            }
            pause(step);
            result = os::tryLockExclusive(file);
        }
        const std::optional<os::FileIdentity> opened = os::identityOf(file);
        const std::optional<os::FileIdentity> named = os::identityOf(name);
        if (!opened || !named) {
            os::closeExisting(file);
            fail("can't open " + name);
        }
        if (!opened->sameFile(*named)) {
            // The run before this one replaced the file while this one waited.
            os::closeExisting(file);
            continue;
        }
        loadedFile = opened;
        if (result == os::LockResult::locked) {
            lockHandle = file;  // held until the process ends
            locked = true;
        } else {
            os::closeExisting(file);
        }
        return;
    }
}

#endif

}  // namespace

void lockDatabase(const std::string& name) {
    loadedFile.reset();
    takeLock(name);
}

bool holdsDatabaseLock() {
    return locked;
}

bool databaseUnchanged(const std::string& name) {
    if (!loadedFile) {
        return true;
    }
    const std::optional<os::FileIdentity> now = os::identityOf(name);
    return now && *now == *loadedFile;
}
