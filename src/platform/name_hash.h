// nameHash: a short, stable stand-in for a name.
#pragma once

#include <string>
#include <string_view>

// A short, stable stand-in for a long name, for names that the system limits (a temporary file
// beside a database whose name is near the limit, the name of a lock): 16 hexadecimal digits of
// its 64-bit FNV-1a hash. The same name gives the same digits in every run and on every system,
// so that a later run can find the names built from it again.
std::string nameHash(std::string_view name);
