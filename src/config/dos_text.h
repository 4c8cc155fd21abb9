// The configuration files as DOS text: how a file is read into lines, and the text rules that
// every line is read with.
//
// Text is read the same way on every platform. Every carriage-return byte is dropped wherever
// it stands, a line feed ends a line and is not part of it, and a byte 0x1A ends the file:
// nothing behind it is read. A last line without a line feed counts; what follows the last
// line feed, if empty, is no line. Lines have no length limit, and every other byte, 0x80 to
// 0xFF included, passes unchanged.
//
// White space is exactly the bytes 9 to 13 and 32; no byte from 0x80 to 0xFF is white space or
// a letter. Decimal numbers skip leading white space, take one optional sign and the digits up
// to the first other character; no digit gives 0, and a value beyond the signed 32-bit range
// gives the nearest limit.
//
// A file is only ever read, through the system's calls (platform/input_files.h): opening never
// waits, and the file is read in blocks as it stands on disk, so the memory it takes is what
// the file actually holds. A file that opens but is not a regular file (a FIFO, a directory, a
// device) is found but gives no line; a read failure part-way ends the lines like the end of
// the file. Nothing here ends the run.
#pragma once

#include "platform/input_files.h"

#include <cstdint>
#include <string>
#include <string_view>

bool isWhiteSpace(char c);
void trimLine(std::string& line);
void upcaseLine(std::string& line);
std::int32_t parseDecimal(std::string_view text);

using LineRule = void (*)(const std::string& line);

// Reads one configuration file. When it opens, "Loading " + name + "...\n" is printed, with
// the name exactly as given, and every line is trimmed, upper-cased and then handed to the
// file's own line rule. False, with nothing printed, when the file cannot be opened; true
// otherwise, also for an empty file.
bool loadConfigurationFile(InputFiles& files, const std::string& name, LineRule storeLine);
