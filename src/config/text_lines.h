// Text files as DOS wrote them, read the same way on every platform.
//
// Every carriage-return byte is dropped wherever it stands, a line feed ends a line and is not
// part of it, and a byte 0x1A ends the file: nothing behind it is read. A last line without a
// line feed counts; what follows the last line feed, if empty, is no line. Lines have no
// length limit, and every other byte, 0x80 to 0xFF included, passes unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

std::vector<std::string> splitDosText(const std::vector<std::uint8_t>& bytes);

// The lines of the named file; none when the file cannot be opened. A file that opens but is
// not a regular file (a FIFO, a directory, a device) has no lines; a read failure part-way
// ends the lines like the end of the file.
std::optional<std::vector<std::string>> readDosTextLines(const std::string& name);
