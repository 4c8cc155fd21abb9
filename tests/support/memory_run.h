// Running the tool in-process on a platform that tests hand it (the file system in memory, or
// a FaultyPlatform over it), as `zem10k <arguments>` runs on a disk: what it printed, and the
// message that it failed with.
//
// Each run begins with the program-wide state of a new process and leaves it so: the database
// that the run opened and the lock taken on it are given back while the platform still lives.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

struct MemoryRun {
    std::string output;
    std::string failure;  // "" when the run ended with status 0
};

MemoryRun runInMemory(const Platform& platform, const std::vector<std::string>& arguments);
