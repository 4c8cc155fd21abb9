#include "database/database_lock.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "base/console.h"
#include "platform/file_identity.h"

namespace {

using Clock = FileLocking::Clock;
constexpr std::chrono::seconds longestWait(30);
// The pauses between two tries, of the lock or of the whole round, grow from the first to the
// longest.
constexpr std::chrono::milliseconds firstPause(5);
constexpr std::chrono::milliseconds longestPause(100);

std::optional<FileIdentity> loadedFile;
std::optional<FoundFile> loadedLocation;
bool locked = false;
// The lock of the database, tried or held; kept until the process ends.
std::unique_ptr<FileLock> heldLock;

// A run's one wait: at most `longestWait` from the start of the first try to lock, for the lock
// that another run holds and for every repeated round of finding and opening the database. Each
// repeated try comes after a pause, the pauses growing from the first to the longest, so that
// the tries in a whole wait are few. Once the wait has lasted `noticeAfter` while others were at
// work, one line tells the player so, flushed at once, so that a waiting run does not look hung.
// Nothing is printed when the lock comes sooner.
class LockWait {
  public:
    // How a wait that is over ends the run: another run (or program) was at work on the file,
    // or the file could not be told to be the database.
    enum class End { inUse, cannotOpen };

    LockWait(FileLocking& locking, const std::string& name)
        : locking(locking), name(name), began(locking.now()) {}

    // Waits while `tryLock` finds the lock taken, and gives what it found then; ends the run
    // through `fail` when the wait is over.
    template <typename Try>
    LockResult until(Try tryLock) {
        LockResult result = tryLock();
        while (result == LockResult::busy) {
            pauseOrFail(End::inUse);
            result = tryLock();
        }
        return result;
    }

    // Pauses before the next round of finding and opening the database, or ends the run as
    // `end` says when the wait is over; the waiting line tells of others at work (End::inUse).
    void beforeNextRound(End end) { pauseOrFail(end); }

  private:
    static constexpr std::chrono::seconds noticeAfter{1};

    void pauseOrFail(End end) {
        const std::optional<std::chrono::milliseconds> pause = nextPause(end == End::inUse);
        if (!pause) {
            fail(end == End::inUse ? name + " is in use by another run" : "can't open " + name);
        }
        locking.pause(*pause);
        step = std::min(step * 2, longestPause);
    }

    // Prints the line when its time has come, and gives the time to wait before the next try or
    // the next look at the clock (at most the current step), or none when the wait is over.
    std::optional<std::chrono::milliseconds> nextPause(bool othersAtWork) {
        const Clock::time_point now = locking.now();
        if (now >= began + longestWait) {
            return std::nullopt;
        }
        if (othersAtWork && !told && now >= began + noticeAfter) {
            print("warning: " + name + " is in use by another run; waiting up to " +
                  std::to_string(longestWait.count()) + " s\n");
            flushOutput();
            told = true;
        }
        const Clock::time_point next =
            told || !othersAtWork ? began + longestWait : began + noticeAfter;
        return std::min(step, std::chrono::ceil<std::chrono::milliseconds>(next - now));
    }

    FileLocking& locking;
    std::string name;
    Clock::time_point began;
    std::chrono::milliseconds step = firstPause;
    bool told = false;
};

}  // namespace

std::shared_ptr<ReadableFile> openLockedDatabase(InputFiles& files, FileLocking& locking,
                                                 const std::string& name,
                                                 std::optional<FoundFile> found) {
    loadedFile.reset();
    loadedLocation.reset();
    heldLock.reset();
    locked = false;
    heldLock = locking.lockFor(name);
    LockWait waiting(locking, name);
    waiting.until([&] { return heldLock->tryBeforeOpening(); });
    for (bool again = false;; again = true) {
        if (again) {
            found = files.findFile(name);
        }
        if (!found) {
            return std::make_shared<ReadableFile>(files);
        }
        auto file = std::make_shared<ReadableFile>(files, *found);
        if (file->outcome() != OpeningOutcome::opened) {
            return file;  // loading reports it
        }
        if (!file->entryIsFile()) {
            // The name changed between finding the file and opening it.
            file.reset();
            waiting.beforeNextRound(LockWait::End::inUse);
            continue;
        }
        const LockResult result =
            waiting.until([&] { return heldLock->tryOnOpenFile(file->handle()); });
        // The entry where the later steps go, which on Windows is the file that the links lead
        // to (a found entry there may be a link itself).
        const std::optional<FileIdentity> opened = files.identityOfOpenFile(file->handle());
        const std::optional<FileIdentity> named =
            files.identityOfEntry(file->location() ? *file->location() : *found);
        if (!opened) {
            file.reset();
            fail("can't open " + name);
        }
        if (!named) {
            // The name could not be looked at again, so the open file cannot be told to be the
            // database.
            file.reset();
            waiting.beforeNextRound(LockWait::End::cannotOpen);
            continue;
        }
        if (!opened->sameFile(*named)) {
            // The run before this one replaced the file while this one waited.
            file.reset();
            waiting.beforeNextRound(LockWait::End::inUse);
            continue;
        }
        loadedFile = opened;
        loadedLocation = file->location();
        locked = result == LockResult::locked;
        return file;
    }
}

const std::optional<FoundFile>& openedDatabase() {
    return loadedLocation;
}

bool holdsDatabaseLock() {
    return locked;
}

bool databaseUnchanged(InputFiles& files) {
    if (!loadedFile || !loadedLocation) {
        return true;
    }
    const std::optional<FileIdentity> now = files.identityOfEntry(*loadedLocation);
    return now && *now == *loadedFile;
}
