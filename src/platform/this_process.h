// The process as the operating system sees it: its id, its standard streams and the signals of
// failed writes. Nothing here is handed in or faked: these calls run once, at the start of a
// process, or give what only the real process has.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/file_identity.h"

// The id of this process.
int processId();

// The arguments that the program was started with, behind its name, in UTF-8 as every name
// inside the program is: `argv` as it is on POSIX systems; on Windows, whose `argv` holds them
// in the ANSI code page (where a letter outside it became '?'), the wide command line's
// (GetCommandLineW), split as the C runtime splits it.
std::vector<std::string> programArguments(int argc, char** argv);

// Opens each of the three standard streams that is closed on the null device, so that no file
// opened later can take its number; false when one could not be opened. On Windows the C
// runtime holds descriptors 0, 1 and 2 from its start whether or not the process was given
// standard handles (one without a handle gets a slot that writes nowhere), so there is nothing
// to do there.
bool openClosedStandardStreams();

// Standard output and standard error carry bytes as they are (Windows translates line ends
// unless told not to; elsewhere this does nothing). On Windows a console shows them as UTF-8
// for as long as the process runs (from Windows 8 on; Windows 7's console miscounts what it
// was given in UTF-8, and a write that seems short fails the run, so it keeps its own code
// page there).
void useRawOutput();

// The signals that a full disk (SIGXFSZ) or a reader that has gone (SIGPIPE) send are
// ignored, so that both are failed writes that the writer sees (Windows has neither).
void ignoreFailedWriteSignals();

// The file behind standard stream `stream` (1 or 2) when it is a regular file (on Windows a
// file on a disk); none otherwise. Only its device and file number are filled in.
std::optional<FileIdentity> standardStreamFile(int stream);
