// The program-wide state that names the files of a run.
//
// Both strings are set once from the command line, before any file is opened, and stay for the
// whole run. `gameDirectory` is empty or ends in a slash, a backslash or a colon, so every file
// name is `gameDirectory` + a fixed prefix (+ `playerId`) + a fixed extension, joined without
// separators. The tables that the subsystems fill live beside the code that fills them:
// `turnList` (database), `minefieldTable` and `currentTimestamp` (utility), `profileTable` and
// `raceColorTable` (config).
#pragma once

#include <string>

inline std::string gameDirectory;
inline std::string playerId;
