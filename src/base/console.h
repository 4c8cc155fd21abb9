// The program's output and its error exit: the ground floor that every other module stands on.
//
// Every message of a run, progress and error alike, goes to standard output in the order in
// which the steps run. Texts are written as raw bytes, so that a time stamp with zero bytes in
// it reaches the console whole, and on Windows no carriage return slips in before a line feed
// (platform/this_process.h's `useRawOutput`, called at the start of every program of the project).
//
// A write to standard output that fails (a full disk, a pipe whose reader has gone) is
// remembered for the rest of the run: `outputWritten` tells whether everything printed so far
// has reached standard output, so that the database is only replaced by a run whose player
// saw all of its messages.
//
// One rule for errors holds in every module. An operation either succeeds or ends the run
// through `fail`, which prints "ERROR: ", the message as given and a newline on standard
// output, flushes it and ends the process with exit status 1; it never returns, and no error
// travels back up as a value. Exhausted memory is the one exception: it is thrown
// (std::bad_alloc) and ends the process at the entry point (driver/process.h). A buffer that
// cannot grow, whatever the reason, is exhausted memory and reports no error of its own. A
// function returns a bool or an optional only where its caller decides what the failure
// means: the steps of the save, whose caller picks "can't create" or "write error"; a record
// reader's "no record begins here"; a read error that one reader reports and another takes as
// the end of its file. Where `fail` cannot be heard, because standard output itself has
// failed, the run ends with one line on standard error instead (the save's last check, and
// the start of the process). Files that are being written register their clean-up with the
// process exit, so that no half-written file outlives a failed run.
#pragma once

#include <string>
#include <string_view>

void print(std::string_view text);
void flushOutput();
// Flushes standard output; true when every write to it so far has succeeded.
bool outputWritten();

[[noreturn]] void fail(const std::string& message);

// Tests and fuzz targets run many inputs in one process. They install a stop that throws
// instead of ending the process; the error line is printed either way. A stop that returns is
// ignored and the process ends as usual. nullptr restores the plain exit.
using FailStop = void (*)(const std::string& message);
void setFailStop(FailStop stop);
