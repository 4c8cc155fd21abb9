// The clean-up of a file being written, on POSIX systems: unlinkat relative to the held
// directory, from atexit and from a handler of every signal that ends the process.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include "platform/pending_file.h"
#include "platform/pending_file_system.h"
#include "platform/signal_safe_name.h"

namespace {

SignalSafeName pendingName;
volatile int pendingDirectory = -1;

// The signals whose default action merely ends the process, but for SIGKILL; the real-time
// ones are added where the set is made (addRealTimeSignals).
const int endingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGALRM, SIGUSR1,
    SIGUSR2,   SIGPIPE, SIGXCPU, SIGXFSZ, SIGPROF, SIGVTALRM,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// The signals of a fault of the process itself.
const int faultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// Removes the pending file, if one is set; safe in a signal handler and at the exit.
void removePendingFile() {
    const char* name = pendingName.get();
    if (name != nullptr) {
        ::unlinkat(pendingDirectory, name, 0);
    }
}

extern "C" void removePendingFileOnSignal(int signalNumber) {
    removePendingFile();
    // The signal ends the process as it would have without this handler; it is blocked while
    // the handler runs and arrives as soon as the handler returns.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(signalNumber, &plain, nullptr);
    ::raise(signalNumber);
}

// Adds the real-time signals, which all end the process, where the system has them (macOS has
// none).
#if ZEM10K_HAVE_REALTIME_SIGNALS
void addRealTimeSignals(sigset_t& set) {
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) {
        sigaddset(&set, signalNumber);
    }
}
#else
void addRealTimeSignals(sigset_t&) {}
#endif

// The signals that merely end the process: those above and the real-time ones.
sigset_t endingSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signalNumber : endingSignals) {
        sigaddset(&set, signalNumber);
    }
    addRealTimeSignals(set);
    return set;
}

}  // namespace

void pending_file_system::removeAtExit() {
    removePendingFile();
}

// Every signal that ends the process removes the pending file first.
void pending_file_system::installHandlers() {
    struct sigaction cleanUp {};
    cleanUp.sa_handler = removePendingFileOnSignal;
    cleanUp.sa_mask = endingSignalSet();
    for (const int signalNumber : faultSignals) {
        sigaddset(&cleanUp.sa_mask, signalNumber);  // one clean-up at a time
    }
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
        struct sigaction old {};
        // Only a signal that would end the process: one that the caller ignored (as nohup
        // does) stays ignored, and one that has a handler already (a test harness's timer)
        // keeps it.
        if (sigismember(&cleanUp.sa_mask, signalNumber) == 1 &&
            ::sigaction(signalNumber, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
            ::sigaction(signalNumber, &cleanUp, nullptr);
        }
    }
}

void removeOnEnd(const HeldDirectory& directory, const std::string& entry) {
    installCleanUp();
    pendingName.clear();
    pendingDirectory = directory.descriptor();
    pendingName.set(entry);
}

void setPendingHandle(int) {}

void cancelRemovalOnEnd() {
    pendingName.clear();
}

void endIfAskedTo() {}

void deferEndingSignals() {
    const sigset_t held = endingSignalSet();
    ::sigprocmask(SIG_BLOCK, &held, nullptr);
}
