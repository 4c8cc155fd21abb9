// Reading one configuration file: the steps that the profile file and the race-colour file
// share.
//
// The file is read as DOS text (text_lines.h). When it opens, "Loading " + name + "...\n" is
// printed, with the name exactly as given, and every line is trimmed, upper-cased and then
// handed to the file's own line rule. A file that cannot be opened prints nothing. A file that
// opens but is not a regular file is found but not read: its "Loading " line is printed and
// it gives no line.
#pragma once

#include <string>

using LineRule = void (*)(const std::string& line);

// False when the file cannot be opened; true otherwise, also for an empty file.
bool loadConfigurationFile(const std::string& name, LineRule storeLine);
