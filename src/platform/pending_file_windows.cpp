// The clean-up of a file being written, on Windows: the file's path (in the wide calls' form, at
// any length: wide_path_windows.h) removed from atexit, from a handler of the C runtime's
// signals and from a console control handler, after its handle is closed (Windows cannot remove
// a file that is still open). The console control handler runs on a thread of its own and hands
// the end over to the main thread (platform/end_handover.h).
#include <io.h>
#include <windows.h>

#include <chrono>
#include <csignal>
#include <cstdio>

#include "platform/console_code_page_windows.h"
#include "platform/end_handover.h"
#include "platform/pending_file.h"
#include "platform/pending_file_system.h"
#include "platform/pending_file_windows.h"
#include "platform/signal_safe_name.h"
#include "platform/wide_path_windows.h"

namespace {

WideSignalSafeName pendingPath;
volatile int pendingHandle = -1;
// The system's handle of that file, for the control handler's thread, which must not take the C
// runtime's locks while the main thread is stopped.
HANDLE volatile pendingSystemHandle = INVALID_HANDLE_VALUE;

// The C runtime's signals that end the process: the first kind merely ends it (Ctrl-C and
// Ctrl-Break, its SIGINT and SIGBREAK, come to the console control handler instead), the second
// is a fault of the process itself.
const int endingSignals[] = {SIGTERM};
const int faultSignals[] = {SIGABRT, SIGFPE, SIGILL, SIGSEGV};

// Removes the pending file, if one is set, after closing its handle; safe in a handler of the C
// runtime's signals and at the exit.
void removePendingFile() {
    const wchar_t* path = pendingPath.get();
    if (path == nullptr) {
        return;
    }
    if (pendingHandle >= 0) {
        _close(pendingHandle);
    }
    _wunlink(path);
}

extern "C" void removePendingFileOnSignal(int signalNumber) {
    removePendingFile();
    restoreConsoleCodePage();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

void install(int signalNumber) {
    // Only a signal that would end the process: an ignore or a handler stays.
    const auto previous = std::signal(signalNumber, removePendingFileOnSignal);
    if (previous != SIG_DFL && previous != SIG_ERR) {
        std::signal(signalNumber, previous);
    }
}

// The main thread, which the control handler stops when it cannot wait for it; and its id.
HANDLE mainThread = nullptr;
DWORD mainThreadId = 0;

// The end of the process that a control event asks for, with the status that Windows gives a
// process ended by Ctrl-C, and the console's code page as it was before the run. On the main
// thread what was printed is flushed first.
void endByControlEvent() {
    if (GetCurrentThreadId() == mainThreadId) {
        std::fflush(stdout);
    }
    restoreConsoleCodePage();
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
}

// The clean-up on the control handler's thread, with the main thread stopped: the system's
// calls alone, no lock of the C runtime.
void removePendingFileOnControlThread() {
    const wchar_t* path = pendingPath.get();
    if (path == nullptr) {
        return;
    }
    if (pendingSystemHandle != INVALID_HANDLE_VALUE) {
        CloseHandle(pendingSystemHandle);
    }
    DeleteFileW(path);
}

// Under 5 s, which Windows gives a process before it ends it after a closed window.
constexpr std::chrono::milliseconds longestWait(3000);

EndHandover& handover() {
    static EndHandover& instance =
        *new EndHandover({[] {
                              if (GetCurrentThreadId() == mainThreadId) {
                                  removePendingFile();
                              } else {
                                  removePendingFileOnControlThread();
                              }
                          },
                          endByControlEvent, [] { SuspendThread(mainThread); }},
                         longestWait);
    return instance;
}

BOOL WINAPI onControlEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            return handover().handle(EndHandover::Event::interrupt);
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            return handover().handle(EndHandover::Event::close);
        default:
            return FALSE;
    }
}

}  // namespace

void pending_file_system::removeAtExit() {
    removePendingFile();
    // A control event that came before the hold ends the process as it asked, also where the
    // run ends by itself meanwhile (a failure, a run that had nothing to save).
    handover().endIfClaimed();
}

// Every signal and control event that ends the process removes the pending file first. Called
// on the main thread, first of all in the run. A Ctrl-C that the program was started with
// disabled (as in a new process group) stays disabled: the system calls no handler for it.
void pending_file_system::installHandlers() {
    mainThreadId = GetCurrentThreadId();
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread,
                    THREAD_SUSPEND_RESUME, FALSE, 0);
    handover();
    SetConsoleCtrlHandler(onControlEvent, TRUE);
    for (const int signalNumber : endingSignals) {
        install(signalNumber);
    }
    for (const int signalNumber : faultSignals) {
        install(signalNumber);
    }
}

void removeOnEnd(const HeldDirectory& directory, const std::string& entry) {
    installCleanUp();
    cancelRemovalOnEnd();
    pendingPath.set(pathRemovedOnEnd(directory, entry));
}

std::wstring pathRemovedOnEnd(const HeldDirectory& directory, const std::string& entry) {
    return systemPath(directory.path() + entry);
}

void setPendingHandle(int handle) {
    pendingSystemHandle =
        handle >= 0 ? reinterpret_cast<HANDLE>(_get_osfhandle(handle)) : INVALID_HANDLE_VALUE;
    pendingHandle = handle;
}

void cancelRemovalOnEnd() {
    pendingHandle = -1;
    pendingSystemHandle = INVALID_HANDLE_VALUE;
    pendingPath.clear();
}

void endIfAskedTo() {
    handover().endIfClaimed();
}

void deferEndingSignals() {
    handover().hold();
    // Windows cannot hold a signal back; it is ignored instead.
    for (const int signalNumber : endingSignals) {
        std::signal(signalNumber, SIG_IGN);
    }
}
