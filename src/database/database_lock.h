// Runs of the program on one database take turns, and a database that another program
// changes during a run is left as that program made it.
//
// `lockDatabase` takes an advisory lock on the database before it is loaded and holds it until
// the process ends, so after the rename of the new file: on POSIX systems flock on a read-only
// descriptor of the file (opened without blocking, so a FIFO cannot hold the run up), on
// Windows a named mutex keyed on the file's full path (an open database could not be
// replaced there). A run that waited and then finds the name pointing to another file (the
// previous run replaced it) locks that one instead. It waits at most 30 s and then ends the run
// through `fail` with "<name> is in use by another run". Where the system or the file system
// cannot lock, and when the file cannot be opened (loading then reports it), the run goes on
// without the lock.
//
// When it locks, it records what identifies the file and its content: its device and number on
// it, its size and its times. `databaseUnchanged` tells whether the name still is that file,
// unchanged; it is asked just before the rename. This narrows, but does not close, the window in
// which a program that does not take the lock could change the database and lose its change.
// The lock's own system calls (flock, the file's identity, the Windows mutex) live here.
#pragma once

#include <string>

void lockDatabase(const std::string& name);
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
