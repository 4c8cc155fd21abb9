/*
 * Registers the removal for the exit and for signals, on the first call only.
 */
#include "platform/pending_file.h"

#include <cstdlib>

#include "platform/pending_file_system.h"

void installPendingFileCleanUp() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    std::atexit(removePendingFile);
    catchEndingSignals();
}
