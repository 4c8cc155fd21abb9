// The single error exit of the program.
//
// `fail` prints "ERROR: ", the message as given and a newline on standard output, flushes it
// and ends the process with exit status 1. It never returns, and nothing travels back up as an
// error value. Files that are being written register their clean-up with the process exit, so
// that no half-written file outlives a failed run.
#pragma once

#include <string>

[[noreturn]] void fail(const std::string& message);

// Tests and fuzz targets run many inputs in one process. They install a stop that throws
// instead of ending the process; the error line is printed either way. A stop that returns is
// ignored and the process ends as usual. nullptr restores the plain exit.
using FailStop = void (*)(const std::string& message);
void setFailStop(FailStop stop);
