// The names of the temporary files that replace a file, and the removal of those that killed
// runs left behind.
//
// The name is the old file's name followed by ".<process id>-<n>.tmp" while that fits the
// directory's limit on name length, and "zem10k-<16 hex digits>.<process id>-<n>.tmp" when it
// does not, the digits standing for the old file's name (platform/name_hash.h). So each name is
// unique to one process and one try, and a later run can tell the leftovers of every run on the
// same file from all other files.
#pragma once

#include <cstddef>
#include <string>

#include "platform/held_directory.h"
#include "platform/save_file_system.h"

// The name of try `attempt` of process `processId` for the file named `base`, in a directory
// whose names are at most `limit` long.
std::string temporaryName(const std::string& base, int processId, int attempt, std::size_t limit);

// Removes the temporary files beside `target` that runs writing it left behind when they were
// killed; never a directory, nor any other file. Only while no other writer of `target` can be
// at work.
void removeLeftovers(const FoundFile& target, SaveFileSystem& fileSystem);
