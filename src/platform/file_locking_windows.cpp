// The system's FileLocking on Windows: a named mutex for the file's final path, in one spelling,
// and the identities from GetFileInformationByHandle.
#include <io.h>
#include <windows.h>

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/file_identity_windows.h"
#include "platform/file_locking.h"
#include "platform/file_locking_windows.h"
#include "platform/final_path_windows.h"
#include "platform/lasting.h"
#include "platform/name_hash.h"

namespace {

// The named mutex of the file's name, taken before the file is opened and held until the object
// goes.
class NamedMutex final : public FileLock {
  public:
    explicit NamedMutex(std::string name) : mutexName(std::move(name)) {}
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;
    ~NamedMutex() override {
        if (mutex != nullptr) {
            if (held) {
                ReleaseMutex(mutex);
            }
            CloseHandle(mutex);
        }
    }

    LockResult tryBeforeOpening() override {
        if (mutex == nullptr) {
            mutex = CreateMutexA(nullptr, FALSE, mutexName.c_str());
            if (mutex == nullptr) {
                return LockResult::unavailable;
            }
        }
        if (held) {
            return LockResult::locked;
        }
        const DWORD waited = WaitForSingleObject(mutex, 0);
        if (waited == WAIT_TIMEOUT) {
            return LockResult::busy;
        }
        if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
            return LockResult::unavailable;
        }
        held = true;
        return LockResult::locked;
    }

    LockResult tryOnOpenFile(InputFiles::Handle) override {
        return held ? LockResult::locked : LockResult::unavailable;
    }

  private:
    std::string mutexName;
    HANDLE mutex = nullptr;
    bool held = false;
};

class SystemFileLocking final : public FileLocking {
  public:
    std::unique_ptr<FileLock> lockFor(const std::string& name) override {
        return std::make_unique<NamedMutex>(fileMutexName(name));
    }

    std::optional<FileIdentity> identityOf(InputFiles::Handle file) override {
        return identityOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(file)));
    }

    std::optional<FileIdentity> identityOf(const FoundFile& found) override {
        const std::string path = found.directory->path() + found.entry;
        const HANDLE file = CreateFileA(
            path.c_str(), FILE_READ_ATTRIBUTES,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        std::optional<FileIdentity> identity = identityOfHandle(file);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
        }
        return identity;
    }

    Clock::time_point now() override { return Clock::now(); }

    void pause(std::chrono::milliseconds length) override { std::this_thread::sleep_for(length); }
};

}  // namespace

namespace {

// The file's own final path, through every link, junction, substituted drive and short name:
// the file is opened (sharing everything, so that a run that holds the lock can still rename
// over it), asked, and closed at once. None when it cannot be opened.
std::optional<std::string> finalPathOf(const std::string& name) {
    const HANDLE file = CreateFileA(name.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::vector<char> path(32768);
    const DWORD length = GetFinalPathNameByHandleA(
        file, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(file);
    if (length == 0 || length >= path.size()) {
        return std::nullopt;
    }
    return withoutLongPrefix(std::string(path.data(), length));
}

}  // namespace

// The file's final path in one spelling: Windows compares names without regard to case and
// takes either slash. A file that cannot be opened is named by its full path as spelt.
std::string fileMutexName(const std::string& name) {
    std::string path;
    if (const std::optional<std::string> final = finalPathOf(name)) {
        path = *final;
    } else {
        std::vector<char> full(32768);
        const DWORD length =
            GetFullPathNameA(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        path = length > 0 && length < full.size() ? std::string(full.data(), length) : name;
    }
    for (char& character : path) {
        character = character == '\\'
                        ? '/'
                        : static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    }
    return "zem10k-database-" + nameHash(path);
}

FileLocking& systemFileLocking() {
    return lastingInstance<SystemFileLocking>();
}
