// How the process starts and how it ends when something outside the run sequence stops it.
//
// Start (`prepareProcess`, first thing in main): each of the three standard streams that is
// closed is opened on the null device, so that no file the program opens can take its number
// and text meant for the console cannot land in, say, the new database (`zem10k 3 dir >&-`,
// a launcher that closes them). On Windows the C runtime holds descriptors 0, 1 and 2 from its
// start whether or not the process got standard handles, so there is nothing to do there.
// The clean-up of the temporary file is installed then (platform/pending_file.h), so that a
// signal, and on Windows Ctrl-C, Ctrl-Break or a closed window, ends the run in one way from
// here to the end. Output then carries raw bytes, and the signals that a full disk (SIGXFSZ) or a
// reader that has gone (SIGPIPE) send are ignored, so that both are failed writes that the run
// reports.
//
// End: no exception leaves the program unhandled. The output printed so far is flushed, one
// line goes to standard error, and the exit status is 3. Exhausted memory (also a container
// asked to grow beyond its largest size) says "zem10k: out of memory"; anything else says
// "zem10k: internal error: " and the exception's text. The database is as it was, since it is
// only ever replaced by a complete new file.
#pragma once

// The status of a run that an exception ended, or that cannot even begin safely.
constexpr int exceptionExitStatus = 3;

// False when a closed standard stream could not be put on the null device; the run must not
// begin then.
bool prepareProcess();

// Call inside a catch block: reports the exception being handled and returns the exit status.
int reportException() noexcept;
