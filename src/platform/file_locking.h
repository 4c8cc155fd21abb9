// Locks, as the database's lock (database/database_lock.h) sees the system; the identities that
// it compares come from the interface that finds the files (input_files.h).
//
// A lock is exclusive among the programs that take it, stands for one file and is held for as
// long as its object lives. It is tried without waiting; the waiting is the caller's, on the
// clock that this interface gives, so that a test can let 30 s pass at once. The caller tries it
// at both moments of opening the file, before and after, and each system takes it at the one it
// needs: on POSIX systems it is an advisory flock on the open file (kept with a descriptor of
// its own, so that the file that was read may be closed); on Windows, where a file that another
// run holds open could not be replaced, it is a named mutex that stands for the file's final
// path (through links, junctions, substituted drives and short names; the file is opened for the
// name and closed again at once), taken before the file is opened for reading.
// `systemFileLocking` is the system's own.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/input_files.h"

enum class LockResult { locked, busy, unavailable };

// The lock of one file; given up when the object goes.
class FileLock {
  public:
    virtual ~FileLock() = default;
    // One try before the file is opened for reading; `unavailable` where the lock is taken on
    // the open file instead, or where the system has none.
    virtual LockResult tryBeforeOpening() = 0;
    // One try once the file is open for reading, on that open file; where the lock was tried
    // before the opening, what that try gave. `unavailable` where the system or the file
    // system cannot lock.
    virtual LockResult tryOnOpenFile(InputFiles::Handle file) = 0;
};

class FileLocking {
  public:
    using Clock = std::chrono::steady_clock;

    virtual ~FileLocking() = default;

    // The lock that stands for the file named `name`, not tried yet.
    virtual std::unique_ptr<FileLock> lockFor(const std::string& name) = 0;
    virtual Clock::time_point now() = 0;
    virtual void pause(std::chrono::milliseconds length) = 0;
};

FileLocking& systemFileLocking();
