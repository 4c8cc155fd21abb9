// Starting a program on Windows as the tests do: its arguments joined into one command line
// that the C runtime of the program splits back into the same arguments, its standard streams
// on handles that the caller gives (the child inherits them), and a start that Wine fails with
// an internal error under load tried again a moment later, up to five times.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The started program's process handle, which the caller closes. Throws when the program
// cannot be started. `creationFlags` are CreateProcess's (CREATE_NEW_PROCESS_GROUP, say).
HANDLE startProcess(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& workingDirectory, HANDLE input, HANDLE output, HANDLE error,
                    DWORD creationFlags = 0);

// The exit status of an ended process: its exit code, or for an unhandled exception (a status
// code such as 0xC0000005) 128 + the low bits of the code, as for the end by a signal.
int exitStatusOf(HANDLE process);
// The same for an exit code that another program read.
int exitStatusOfCode(DWORD exitCode);
// The exit status of a process ended by a console control event (STATUS_CONTROL_C_EXIT).
constexpr int endedByControlEvent = 128 + (STATUS_CONTROL_C_EXIT & 0x7F);
