// Runs of the program on one database take turns, and a database that another program
// changes during a run is left as that program made it.
//
// `openLockedDatabase` finds the database once (driver/held_directory.h): the directory that it
// lies in, held for the rest of the run, and its entry there, which every later step uses
// (`openedDatabase`). It opens the entry for loading (driver/read_file.h), makes sure that the
// entry still is the file it opened, and takes an advisory
// lock on it, which it holds until the process ends, so after the rename of the new file: on
// POSIX systems flock on the very descriptor that loading reads, kept open to the end; on
// Windows a named mutex keyed on the file's full path (an open database could not be replaced
// there, so loading closes the file when it is done). The file whose identity is recorded is
// therefore the file that is read. A run that waited and then finds the entry to be another file
// (the previous run replaced it), or whose entry changed between finding and opening, finds and
// opens the file again. It waits at most 30 s and then ends
// the run through `fail` with "<name> is in use by another run"; a wait that lasts a second
// prints "warning: <name> is in use by another run; waiting up to 30 s" once, at once, before
// anything of loading (on Windows too: the wait for the mutex is cut in two). Where the system or
// the file system cannot lock, and when the file cannot be opened as a regular file (loading then
// reports it), the run goes on without the lock.
//
// When it locks, it records what identifies the file and its content: its device and number on
// it, its size and its times. `databaseUnchanged` tells whether the entry in the held directory
// (not a file that it might now link to) still is that file, unchanged; it is asked just before
// the rename. This narrows, but does not close, the window in
// which a program that does not take the lock could change the database and lose its change.
// The lock's own system calls (flock, the file's identity, the Windows mutex) live here.
#pragma once

#include <memory>
#include <string>

#include <optional>

#include "driver/held_directory.h"
#include "driver/read_file.h"

// The database file, opened for reading (or not: see its opening) and locked where it can be.
std::shared_ptr<ReadableFile> openLockedDatabase(const std::string& name);
// Whether this run holds the lock, so that no other run of the program is writing the
// database.
bool holdsDatabaseLock();
// Where the database that openLockedDatabase opened lies; none when it did not open.
const std::optional<FoundFile>& openedDatabase();
// True also when nothing was recorded.
bool databaseUnchanged();

#ifdef _WIN32
// The name of the mutex that stands for the database file `name`: the same for every spelling
// of its full path.
std::string databaseMutexName(const std::string& name);
#endif
