// Running parts of the tool in-process, more than once in one test or fuzz target.
//
// A run fills program-wide tables and a save holds the interrupt signals back for the rest of
// the process; a test that goes on clears both before the next run.
#pragma once

// Empties every program-wide table and string, as they are before a run.
void resetProgramState();

// Lets through again the signals that a save holds back from just before its rename (every
// signal that would end the process). On Windows a save ignores them for the rest of the process
// instead, and nothing is done here.
void releaseHeldSignals();
