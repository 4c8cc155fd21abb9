// The system's FileLocking on Windows: a named mutex for the file's final path, in one spelling;
// names in the wide calls' form at any length (wide_path_windows.h).
#include <windows.h>

#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/file_locking.h"
#include "platform/file_locking_windows.h"
#include "platform/name_hash.h"
#include "platform/pending_file.h"
#include "platform/process_instance.h"
#include "platform/wide_path_windows.h"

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
            mutex = CreateMutexW(nullptr, FALSE, wideText(mutexName).c_str());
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

    Clock::time_point now() override { return Clock::now(); }

    // A Ctrl-C while the run waits for another ends it at the next pause, on the main thread,
    // which flushes what was printed.
    void pause(std::chrono::milliseconds length) override {
        endIfAskedTo();
        std::this_thread::sleep_for(length);
        endIfAskedTo();
    }
};

}  // namespace

namespace {

// The file's own final path, through every link, junction, substituted drive and short name:
// the file is opened (sharing everything, so that a run that holds the lock can still rename
// over it), asked, and closed at once. None when it cannot be opened.
std::optional<std::wstring> finalPathOf(const std::string& name) {
    const HANDLE file = CreateFileW(systemPath(name).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::optional<std::wstring> path = finalPathOfHandle(file);
    CloseHandle(file);
    return path;
}

}  // namespace

// The file's final path in one spelling, without the "\\?\" prefix: Windows compares names
// without regard to case and takes either slash. A file that cannot be opened is named by its
// full path as spelt. A mutex's name has a limit of its own (MAX_PATH), and a path has none
// short of the system's: the name holds the path's hash (of its UTF-8 form; a plain ASCII path
// gives the name that earlier versions gave it, so that they take turns with this one).
std::string fileMutexName(const std::string& name) {
    std::optional<std::wstring> final = finalPathOf(name);
    const std::wstring spelt = withoutLongPrefix(final ? *final : systemPath(name));
    if (spelt.empty()) {
        return "zem10k-database-" + nameHash(name);  // a name that is not UTF-8 names no file
    }
    // In the invariant locale, so that the letters are the same for every user.
    std::wstring path = spelt;
    if (!spelt.empty()) {
        LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, spelt.data(),
                      static_cast<int>(spelt.size()), path.data(), static_cast<int>(path.size()),
                      nullptr, nullptr, 0);
    }
    for (wchar_t& character : path) {
        character = character == L'\\' ? L'/' : character;
    }
    return "zem10k-database-" + nameHash(utf8Text(path));
}

FileLocking& systemFileLocking() {
    return processInstance<SystemFileLocking>();
}
