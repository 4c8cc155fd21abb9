// The race-colour file "zemclr" + player + ".ini": one profile per race, and the colour of a
// race.
//
// A race-colour line, after trimming and upper-casing, is
//   "RACECOLOR", the race number in the next two characters (decimal; only 1 to 11 counts),
//   and behind the last space, tab or "=" of the line the name of a profile.
// It stores the profile's value, or 0 when profileTable has no such name, for that race; the
// last line for a race wins. Lines without a space, tab or "=" and all other lines are skipped.
// A race whose entry is 0 has no colour of its own and gets the default colour 4.
#pragma once

#include <array>
#include <cstdint>
#include <string>

constexpr std::int32_t raceCount = 11;
constexpr std::int32_t defaultColor = 4;

extern std::array<std::int32_t, raceCount> raceColorTable;  // race r at position r - 1

// Prints "Loading " + name + "...\n" and stores every race-colour line of the file, looking
// the names up in profileTable; false, with nothing printed, when the file cannot be opened.
bool loadRaceColorFile(const std::string& name);

// The configured colour of a race, or the default colour 4.
std::int32_t raceColor(std::int32_t race);
