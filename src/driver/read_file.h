// Reading a whole file into memory.
//
// The file is read in blocks as it stands on disk, so the memory it takes is what the file
// actually holds, never what a length field inside it claims.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The bytes of the named file, read raw without any line-end translation; none when the file
// cannot be opened. A read failure part-way ends the bytes there.
std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& name);
