// Runs of the program on one database take turns, and a database that another program
// changes during a run is left as that program made it.
//
// `openLockedDatabase` opens the database for loading (driver/read_file.h) and takes an advisory
// lock on it, which it holds until the process ends, so after the rename of the new file: on
// POSIX systems flock on the very descriptor that loading reads, kept open to the end; on
// Windows a named mutex keyed on the file's full path (an open database could not be replaced
// there, so loading closes the file when it is done). The file whose identity is recorded is
// therefore the file that is read. A run that waited and then finds the name pointing to another
// file (the previous run replaced it) locks that one instead. It waits at most 30 s and then ends
// the run through `fail` with "<name> is in use by another run". Where the system or the file
// system cannot lock, and when the file cannot be opened as a regular file (loading then reports
// it), the run goes on without the lock.
//
// When it locks, it records what identifies the file and its content: its device and number on
// it, its size and its times. `databaseUnchanged` tells whether the name still is that file,
// unchanged; it is asked just before the rename. This narrows, but does not close, the window in
// which a program that does not take the lock could change the database and lose its change.
// The lock's own system calls (flock, the file's identity, the Windows mutex) live here.
#pragma once

#include <memory>
#include <string>

#include "driver/read_file.h"

// The database file, opened for reading (or not: see its opening) and locked where it can be.
std::shared_ptr<ReadableFile> openLockedDatabase(const std::string& name);
// Whether this run holds the lock, so that no other run of the program is writing the
// database.
bool holdsDatabaseLock();
// True also when nothing was recorded.
bool databaseUnchanged(const std::string& name);

#ifdef _WIN32
// The name of the mutex that stands for the database file `name`: the same for every spelling
// of its full path.
std::string databaseMutexName(const std::string& name);
#endif
