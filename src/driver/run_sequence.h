// The run: one straight pass from the command line to the rewritten database.
//
//   examine the arguments; set playerId and gameDirectory
//   find the inputs once (run_inputs.h); refuse a run whose output is one of them
//   loadDatabase, loadUtilityFile, loadConfiguration, each from what was found
//   find the current turn (or stop) and its "MARK" chunk
//   update that chunk in place, or append a new one at the end of the turn
//   saveDatabase
//
// Nothing is repeated or retried, and the first failure ends the process through `fail`.
// The database file is replaced only in the last step, so every failure before it leaves it
// as it was.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

// Runs the whole job for the arguments behind the program name, through the platform it is
// handed (the system's own in the program); returns the exit status 0.
int runZem10k(const std::vector<std::string>& arguments,
              const Platform& platform = systemPlatform());
