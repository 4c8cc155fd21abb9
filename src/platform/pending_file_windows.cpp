// The clean-up of a file being written, on Windows: the file's path (in the wide calls' form, at
// any length: wide_path_windows.h) removed from atexit and from a handler of the C runtime's
// signals, after its handle is closed (Windows cannot remove a file that is still open).
#include <io.h>

#include <csignal>

#include "platform/handler_name.h"
#include "platform/pending_file.h"
#include "platform/pending_file_system.h"
#include "platform/wide_path_windows.h"

namespace {

WideHandlerName pendingPath;
volatile int pendingHandle = -1;

// The C runtime's signals that end the process: the first kind merely ends it, the second is a
// fault of the process itself.
const int endingSignals[] = {SIGINT, SIGTERM, SIGBREAK};
const int faultSignals[] = {SIGABRT, SIGFPE, SIGILL, SIGSEGV};

extern "C" void removePendingFileOnSignal(int signalNumber) {
    removePendingFile();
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

}  // namespace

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

void catchEndingSignals() {
    for (const int signalNumber : endingSignals) {
        install(signalNumber);
    }
    for (const int signalNumber : faultSignals) {
        install(signalNumber);
    }
}

void setPendingFile(const HeldDirectory& directory, const std::string& entry) {
    clearPendingFile();
    pendingPath.set(systemPath(directory.path() + entry));
}

void setPendingHandle(int handle) {
    pendingHandle = handle;
}

void clearPendingFile() {
    pendingHandle = -1;
    pendingPath.clear();
}

void holdEndingSignals() {
    // Windows cannot hold a signal back; it is ignored instead.
    for (const int signalNumber : endingSignals) {
        std::signal(signalNumber, SIG_IGN);
    }
}
