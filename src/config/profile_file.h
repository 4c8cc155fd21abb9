// The profile file "zem.ini": named colour values.
//
// A profile line, after trimming and upper-casing, is
//   "PROFILE", any run of space, tab and "=", the name up to the first comma (byte for byte,
//   possibly empty, white space before the comma included), anything, and after the last
//   comma the value as a decimal number.
// A line without a comma defines nothing; every other line is skipped without a message. The
// last line for a name wins.
#pragma once

#include <cstdint>
#include <map>
#include <string>

extern std::map<std::string, std::int32_t> profileTable;

// Prints "Loading " + name + "...\n" and stores every profile line of the file; false, with
// nothing printed, when the file cannot be opened.
bool loadProfileFile(const std::string& name);
