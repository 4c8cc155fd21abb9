// Running parts of the tool in-process, more than once in one test or fuzz target: a run fills
// program-wide tables and keeps the database that it opened, which a test that goes on clears
// before the next run.
#pragma once

#include "platform/platform.h"

// Empties every program-wide table and string, as they are before a run.
void resetProgramState();

// Gives back the database that the last load through `platform` opened, and its lock, so that
// nothing refers to the platform any more.
void forgetOpenedDatabase(const Platform& platform);
