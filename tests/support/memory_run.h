// Running the tool in-process on the files of a MemoryFileSystem, as `zem10k <arguments>` runs
// on a disk: what it printed, and the message that it failed with.
//
// Each run begins with the program-wide state of a new process and leaves it so: the database
// that the run opened and the lock taken on it are given back while the file system still
// lives, and the signals that a save holds back are let through again.
#pragma once

#include <string>
#include <vector>

#include "support/memory_file_system.h"

struct MemoryRun {
    std::string output;
    std::string failure;  // "" when the run ended with status 0
};

MemoryRun runInMemory(MemoryFileSystem& files, const std::vector<std::string>& arguments);

// Gives back the database that the last load through `files` opened, and its lock, so that
// nothing refers to `files` any more; for a test that loads or saves without runInMemory.
void forgetOpenedDatabase(MemoryFileSystem& files);
