// The append-only attribute of a directory or a file, as Linux sets it (chattr +a): files may be
// created in such a directory, but none renamed or removed; such a file may be written only at
// its end, and neither removed nor renamed over. Setting it needs the superuser.
#pragma once

#include <filesystem>

enum class AppendOnly { set, clear };

// Sets or clears the attribute; 0, or the error number.
int setAppendOnly(const std::filesystem::path& place, AppendOnly attribute);
