// What each system's clean-up (pending_file_<system>.cpp) gives the part that both share
// (pending_file.cpp).
#pragma once

// Removes the pending file, if one is set; safe in a signal handler and at the exit.
void removePendingFile();
// Has every signal that ends the process remove the pending file first.
void catchEndingSignals();
