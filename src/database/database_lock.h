// Runs of the program on one database take turns, and a database that another program
// changes during a run is left as that program made it.
//
// `openLockedDatabase` takes the database as its lookup found it once (platform/held_directory.h):
// the directory that it lies in, held for the rest of the run, and its entry there, which every
// later step uses
// (`openedDatabase`). It opens the entry for loading, makes sure that the entry still is the file
// it opened, and takes the lock (platform/file_locking.h), which it holds until the process
// ends, so after the rename of the new file: on POSIX systems on the very file that loading
// reads, kept open to the end; on Windows a named mutex taken before the file is opened (an open
// database could not be replaced there, so loading closes the file when it is done). The file
// whose identity is recorded is therefore the file that is read. A run that waited and then
// finds the entry to be another file (the previous run replaced it), or whose entry changed
// between finding and opening, finds and opens the file again.
//
// Every round of finding and opening, and every try of the lock, counts against one wait of at
// most 30 s, and each repeated try comes after a pause that grows from 5 ms to 100 ms, so a wait
// makes at most about 300 tries. A wait that is over ends the run through `fail`: with "<name> is
// in use by another run" while another run held the lock or the file kept changing, with "can't
// open " + name while the entry could not be looked at again. A wait that lasts a second while
// another run is at work prints "warning: <name> is in use by another run; waiting up to 30 s"
// once, at once, before anything of loading. Where the system or the file system cannot lock,
// and when the file cannot be opened as a regular file (loading then reports it), the run goes on
// without the lock.
//
// When it opens the file, it records what identifies the file and its content
// (platform/input_files.h): its device and number on it, its size and its times.
// `databaseUnchanged` tells whether the entry in the held directory (not a file that it might now
// link to) still is that file, unchanged; it is asked just before the rename. This narrows, but
// does not close, the window in which a program that does not take the lock could change the
// database and lose its change.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/file_locking.h"
#include "platform/held_directory.h"
#include "platform/input_files.h"
#include "platform/readable_file.h"

// The database file, opened for reading (or not: see its opening) and locked where it can be;
// `found` is what the lookup of `name` found (none: nothing), and a round that must be repeated
// finds it again.
std::shared_ptr<ReadableFile> openLockedDatabase(InputFiles& files, FileLocking& locking,
                                                 const std::string& name,
                                                 std::optional<FoundFile> found);
// Whether this run holds the lock, so that no other run of the program is writing the
// database.
bool holdsDatabaseLock();
// Where the database that openLockedDatabase opened lies; none when it did not open.
const std::optional<FoundFile>& openedDatabase();
// True also when nothing was recorded.
bool databaseUnchanged(InputFiles& files);
