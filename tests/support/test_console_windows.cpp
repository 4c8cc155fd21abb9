/*
 * The first call sets up console and handler; later ones return its result, even a failure.
 */
#include "support/test_console_windows.h"

#include <windows.h>

namespace {

BOOL WINAPI keepThisTestRunning(DWORD event) {
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

}  // namespace

bool haveATestConsole() {
    static const bool ready = [] {
        // AllocConsole fails while a console is attached.
        FreeConsole();
        return AllocConsole() != 0 && SetConsoleCtrlHandler(keepThisTestRunning, TRUE) != 0;
    }();
    return ready;
}
