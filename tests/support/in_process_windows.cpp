#include "support/in_process.h"

// A save on Windows ignores the signals for the rest of the process instead of holding them;
// there is nothing to let through.
void releaseHeldSignals() {}
