// The colour configuration of a run: the profile file "zem.ini", then the race-colour file
// "zemclr" + player + ".ini", and the colour of a race.
//
// Each file is looked for in the game directory first and in the current directory second,
// and read as DOS text (dos_text.h), every line trimmed and upper-cased before its file's line
// rule sees it. When neither place has a profile file, "warning: ZEM.INI not found, assuming
// defaults" is printed and the built-in profiles OWN = 3, ENEMY = 5 and ALLY = 3 stand in for
// it. A missing race-colour file is silent and leaves every race at the default colour 4.
// Nothing here ends the run.
//
// A profile line of zem.ini is
//   "PROFILE", any run of space, tab and "=", the name up to the first comma (byte for byte,
//   possibly empty, white space before the comma included), anything, and after the last
//   comma the value as a decimal number.
// A line without a comma defines nothing. The last line for a name wins.
//
// A race-colour line of the race-colour file is
//   "RACECOLOR", the race number in the next two characters (decimal; only 1 to 11 counts),
//   and behind the last space, tab or "=" of the line the name of a profile.
// It stores the profile's value, or 0 when profileTable has no such name, for that race; the
// last line for a race wins. A race-colour line without a space, tab or "=" is skipped. A
// race whose entry is 0 has no colour of its own and gets the default colour.
//
// Every other line of either file is skipped without a message. The profile file is read
// first, since a race-colour line copies a value out of profileTable when it is read.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/input_files.h"

constexpr std::int32_t raceCount = 11;

extern std::map<std::string, std::int32_t> profileTable;
extern std::array<std::int32_t, raceCount> raceColorTable;  // race r at position r - 1

// The colour files that a run reads: of each, the first of its places where it opens at all (a
// file there that is not a regular one counts, and is read as empty); none when no place has it.
struct ConfigurationFiles {
    std::optional<std::string> profile;
    std::optional<std::string> raceColor;
};

// Makes the choice above, once; reads nothing.
ConfigurationFiles chooseConfigurationFiles(InputFiles& files);
// Reads the chosen files, or sets the built-in profiles when no profile file was chosen (or the
// chosen one no longer opens), with their progress and warning lines.
void loadConfiguration(InputFiles& files, const ConfigurationFiles& chosen);

// Each prints "Loading " + name + "...\n" and stores every line of its kind from the file;
// false, with nothing printed, when the file cannot be opened.
bool loadProfileFile(InputFiles& files, const std::string& name);
bool loadRaceColorFile(InputFiles& files, const std::string& name);

// The configured colour of a race, or the default colour 4.
std::int32_t raceColor(std::int32_t race);
