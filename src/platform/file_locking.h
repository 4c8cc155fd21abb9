// Locks and file identities, as the database's lock (database/database_lock.h) sees the system.
//
// A lock is exclusive among the programs that take it and is tried without waiting; the waiting
// is the caller's, on the clock that this interface gives, so that a test can let 30 s pass at
// once. On POSIX systems the lock is an advisory flock on the open file, held until the file is
// closed; on Windows, where a file that another run holds open could not be replaced, it is a
// named mutex that stands for the file's final path (through links, junctions, substituted
// drives and short names; the file is opened for the name and closed again at once), taken
// before the file is opened for reading and held until the process ends. `systemFileLocking` is the
// system's own.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/file_identity.h"
#include "platform/held_directory.h"
#include "platform/input_files.h"

enum class LockResult { locked, busy, unavailable };

class FileLocking {
  public:
    using Clock = std::chrono::steady_clock;

    virtual ~FileLocking() = default;

    // Whether the lock goes by the file's name, before the file is opened (Windows), rather than
    // on the open file (POSIX).
    virtual bool locksByName() = 0;
    // One try at the lock that stands for the file named `name`; `unavailable` where the system
    // has none. A lock taken before is given up first.
    virtual LockResult tryLockName(const std::string& name) = 0;
    // One try at an exclusive lock on the open file; `unavailable` where the system or the file
    // system cannot lock.
    virtual LockResult tryLockFile(InputFiles::Handle file) = 0;
    // None when the attributes cannot be read.
    virtual std::optional<FileIdentity> identityOf(InputFiles::Handle file) = 0;
    // The entry's own identity, not that of a file it links to.
    virtual std::optional<FileIdentity> identityOf(const FoundFile& found) = 0;
    virtual Clock::time_point now() = 0;
    virtual void pause(std::chrono::milliseconds length) = 0;
};

FileLocking& systemFileLocking();

// Windows: the name of the mutex that stands for the file `name`, the same for every name of
// the file (its final path; its full path as spelt when it cannot be opened). (Elsewhere it is
// not defined.)
std::string databaseMutexName(const std::string& name);
