// The program's output and its error exit, `fail` (HACKING.md, "Errors", has the rule for
// errors). Every message goes to standard output in the order in which the steps run, as raw
// bytes (platform/this_process.h's `useRawOutput`), so that a time stamp with zero bytes in it
// reaches the console whole and no carriage return slips in on Windows. A failed write to
// standard output (a full disk, a pipe whose reader has gone) is remembered for the rest of
// the run, so that only a run whose player saw all of its messages replaces the database.
#pragma once

#include <string>
#include <string_view>

void print(std::string_view text);
void flushOutput();
// Flushes standard output; true when every write to it so far has succeeded.
bool outputWritten();

// Prints "ERROR: ", the message as given and a newline on standard output, flushes it and ends
// the process with exit status 1.
[[noreturn]] void fail(const std::string& message);

// Tests and fuzz targets run many inputs in one process. They install a stop that throws
// instead of ending the process; the error line is printed either way. A stop that returns is
// ignored and the process ends as usual. nullptr restores the plain exit.
using FailStop = void (*)(const std::string& message);
void setFailStop(FailStop stop);
