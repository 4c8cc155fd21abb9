// How an exception that reaches the entry point ends the run.
//
// No exception leaves the program unhandled: the output printed so far is flushed, one line
// goes to standard error, and the exit status is 3. Exhausted memory (also a container asked
// to grow beyond its largest size) says "zem10k: out of memory"; anything else says
// "zem10k: internal error: " and the exception's text. The database is as it was, since it is
// only ever replaced by a complete new file.
#pragma once

// Also the status of a run that cannot even begin safely.
constexpr int exceptionExitStatus = 3;

// Call inside a catch block: reports the exception being handled and returns the exit status.
int reportException() noexcept;
