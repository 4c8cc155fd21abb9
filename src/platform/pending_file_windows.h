// What Windows' clean-up of a file being written goes by, for the clean-up and for the tests
// that check it.
#pragma once

#include <string>

#include "platform/held_directory.h"

// The path by which the clean-up removes the file `entry` of `directory`: in the wide calls'
// form, at any length (wide_path_windows.h).
std::wstring pathRemovedOnEnd(const HeldDirectory& directory, const std::string& entry);
