// The console's output code page as it was before the process set UTF-8 (useRawOutput in
// this_process.h), given back at every end of the process: its exit, and the ends that skip
// the exit (a control event's, a signal's).
#pragma once

// Sets the code page that the console had before, if the process changed it; one call to the
// system, safe on any thread and in a handler of the C runtime's signals.
void restoreConsoleCodePage();
