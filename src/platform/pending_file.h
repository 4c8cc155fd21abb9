// The clean-up of a file that is being written: until it is renamed into place or removed,
// whatever ends the process removes it, SIGKILL aside, which nothing can catch. The system's
// SaveFileSystem drives it (its setPendingFile, clearPendingFile and holdEndingSignals).
#pragma once

#include <string>

#include "platform/held_directory.h"

// The file that whatever ends the process removes from now on, by its entry in a held
// directory: set before the file is created and cancelled after it is gone, outside signal
// handlers, so that a handler always sees a complete name or none.
//
// The first call installs the clean-up (installCleanUp) where the run has not done so yet.
void removeOnEnd(const HeldDirectory& directory, const std::string& entry);
// Installs the clean-up now, once per process: at the process exit and on every signal whose
// default action ends the process, the real-time signals included. A signal that the program
// was started with ignored stays ignored (nohup), and one that has a handler already keeps it.
// After the removal the signal ends the process as it would have. On Windows the signals are
// those of its C runtime, and the console's control events (Ctrl-C, Ctrl-Break, a closed
// window, a logoff, a shutdown) come to a console control handler, which hands the end over to
// the main thread (platform/end_handover.h). The run calls it first of all, so that every such
// event ends the run in the same way from its start to its end; on the main thread.
void installCleanUp();
// The open handle of that file, which Windows must close before it can remove the file (the
// system's createExclusive and closeFile give it there; elsewhere it does nothing).
void setPendingHandle(int handle);
// No file to remove any more.
void cancelRemovalOnEnd();
// On the main thread, at a point where the run may end at once (a pause while it waits for
// another run): where an end of the process was asked for and waits for the main thread (on
// Windows a control event that came before the hold), the process ends here, its file removed,
// as the event would have ended it. Elsewhere, where a signal ends the process itself, nothing.
void endIfAskedTo();
// Holds back, until the process ends, the signals that merely end it; the signals of a fault of
// the process itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS) cannot wait and
// are never held. On Windows a signal that is held is ignored instead, and a control event
// that comes from here on lets the run finish (platform/end_handover.h); one that came before
// ends the process here, its file removed.
void deferEndingSignals();
