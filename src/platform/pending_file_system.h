// What each system's clean-up (pending_file_<system>.cpp) gives the part that every system
// shares (pending_file.cpp), which installs it once per process.
#pragma once

namespace pending_file_system {

// Removes the pending file, if one is set; at the process exit.
void removeAtExit();
// Installs the handlers of everything else that ends the process (signals, on Windows also the
// console's control events).
void installHandlers();

}  // namespace pending_file_system
