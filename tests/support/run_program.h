// Starting a program as a launcher, a shell line or a tracer may start it (POSIX systems):
// with some of its standard streams closed, inside an address-space limit, and stopped when it
// runs too long.
//
// Standard output and standard error are captured unless they are among the closed streams;
// standard input is the null device unless closed. The program runs in a process group of its
// own, and a run that outlasts its timeout is killed with its whole group (a tracer and the
// process it traces, say), so no test waits forever.
#pragma once

#ifndef _WIN32

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/run_tool.h"

struct ProgramStart {
    std::vector<std::string> arguments;  // the program's path first
    std::string workingDirectory;        // empty: the test's own
    std::vector<int> closedStreams;      // among 0, 1 and 2: closed when the program starts
    int timeoutSeconds = 30;
    std::optional<std::uint64_t> addressSpaceBytes;  // RLIMIT_AS
    // "NAME=value" entries that replace or join this process's environment for the program.
    std::vector<std::string> environment;
};

struct ProgramResult : ToolResult {
    bool timedOut = false;  // killed at the timeout; the exit status is then 128 + SIGKILL
};

ProgramResult runProgram(const ProgramStart& start);

#endif
