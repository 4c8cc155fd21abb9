// The append-only attribute of a directory, as Linux sets it (chattr +a): files may be created
// in it, but none renamed or removed. Setting it needs the superuser.
#pragma once

#include <filesystem>

enum class AppendOnly { set, clear };

// Sets or clears the attribute; 0, or the error number.
int setAppendOnly(const std::filesystem::path& directory, AppendOnly attribute);
