// The usage text, printed on a help request.
#pragma once

// Writes the eight lines of the usage text to standard output and ends the process with exit
// status 1.
[[noreturn]] void printUsage();
