// A console of the test process's own on Windows, shared with the programs that it starts, for
// tests that send console control events to them. One per process, for every test that needs
// it: under Wine 8 a second console made later in the same process (FreeConsole, AllocConsole)
// had the next Ctrl-C end the test process itself (measured). The test process handles its own
// Ctrl-C and Ctrl-Break and goes on.
#pragma once

// False when no console could be had; GetLastError tells why.
bool haveATestConsole();
