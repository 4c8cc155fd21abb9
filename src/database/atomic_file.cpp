#include "database/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string_view>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Written bytes are handed to the disk in steps of this size while the writing goes on, so
// that the disk works in parallel and the sync at the commit has only the last step to wait
// for.
constexpr std::uint64_t writebackStep = 8 * 1024 * 1024;
constexpr unsigned newFilePermissions = 0664;
constexpr std::string_view temporaryEnd = ".tmp";
constexpr std::string_view shortNameStart = "zem10k-";

// The temporary file that is being written, for the clean-up at process exit and on
// signals: its name in the held directory (on Windows its whole path). Written only outside
// signal handlers, before the file exists and after it is gone, so a handler always sees a
// complete name or none.
char* volatile pendingName = nullptr;
volatile int pendingDirectory = -1;
volatile SaveFileSystem::Handle pendingHandle = SaveFileSystem::noFile;

// The signals whose default action ends the process, but for SIGKILL and the real-time ones
// (added where they are installed): the first kind merely ends it and is held back from just
// before the rename, the second is raised by a fault of the process itself and cannot wait.
#ifdef _WIN32
const int endingSignals[] = {SIGINT, SIGTERM, SIGBREAK};
const int faultSignals[] = {SIGABRT, SIGFPE, SIGILL, SIGSEGV};
#else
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
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};
const int faultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
#endif

void removePendingFile() {
    char* name = pendingName;
    if (name == nullptr) {
        return;
    }
#ifdef _WIN32
    if (pendingHandle != SaveFileSystem::noFile) {
        _close(pendingHandle);  // Windows cannot remove a file that is still open
    }
    _unlink(name);
#else
    ::unlinkat(pendingDirectory, name, 0);
#endif
}

extern "C" void removePendingFileOnSignal(int signalNumber) {
    removePendingFile();
#ifdef _WIN32
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
#else
    // The signal ends the process as it would have without this handler; it is blocked while
    // the handler runs and arrives as soon as the handler returns.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(signalNumber, &plain, nullptr);
    ::raise(signalNumber);
#endif
}

#ifdef _WIN32

void installCleanUp() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    std::atexit(removePendingFile);
    const auto install = [](int signalNumber) {
        // Only a signal that would end the process: an ignore or a handler stays.
        const auto previous = std::signal(signalNumber, removePendingFileOnSignal);
        if (previous != SIG_DFL && previous != SIG_ERR) {
            std::signal(signalNumber, previous);
        }
    };
    for (const int signalNumber : endingSignals) {
        install(signalNumber);
    }
    for (const int signalNumber : faultSignals) {
        install(signalNumber);
    }
}

#else

// The signals that merely end the process: those above and the real-time ones.
sigset_t endingSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signalNumber : endingSignals) {
        sigaddset(&set, signalNumber);
    }
#ifdef SIGRTMIN
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) {
        sigaddset(&set, signalNumber);
    }
#endif
    return set;
}

void installCleanUp() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    std::atexit(removePendingFile);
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

#endif

// `name` is the temporary file's entry in `directory`; on Windows, where nothing is held, the
// path of the file is kept instead.
void setPending(const HeldDirectory& directory, const std::string& name) {
#ifdef _WIN32
    const std::string kept = directory.path() + name;
#else
    const std::string& kept = name;
#endif
    const std::size_t length = kept.size() + 1;
    char* copy = new char[length];
    std::memcpy(copy, kept.c_str(), length);
    pendingDirectory = directory.descriptor();
    pendingName = copy;
}

void clearPending() {
    char* name = pendingName;
    pendingHandle = SaveFileSystem::noFile;
    pendingName = nullptr;
    delete[] name;
}

int processId() {
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<int>(::getpid());
#endif
}

// The two beginnings that a temporary file name for the file named `base` has: the long one,
// the name itself and a dot, and the short one for names too long for that.
std::string longNameStart(const std::string& base) {
    return base + ".";
}

std::string shortNameStartFor(const std::string& base) {
    return std::string(shortNameStart) + nameHash(base) + ".";
}

// Whether `rest` is "<digits>-<digits>.tmp", what follows the beginning of a temporary name.
bool isTemporaryEnd(std::string_view rest) {
    const auto digitsAt = [&rest](std::size_t at) {
        std::size_t end = at;
        while (end < rest.size() && rest[end] >= '0' && rest[end] <= '9') {
            ++end;
        }
        return end;
    };
    const std::size_t dash = digitsAt(0);
    if (dash == 0 || dash >= rest.size() || rest[dash] != '-') {
        return false;
    }
    const std::size_t end = digitsAt(dash + 1);
    return end > dash + 1 && rest.substr(end) == temporaryEnd;
}

bool startsWith(std::string_view text, std::string_view start) {
    return text.size() >= start.size() && text.substr(0, start.size()) == start;
}

}  // namespace

AtomicFile::~AtomicFile() {
    discard();
}

bool AtomicFile::create(const std::string& target) {
    const std::optional<FoundFile> found = findFile(target);
    return found && create(*found);
}

bool AtomicFile::create(const FoundFile& target) {
    installCleanUp();
    location = target;
    const HeldDirectory& directory = *location.directory;
    const std::string& base = location.entry;
    // A file created there could be neither renamed nor removed.
    if (system.appendOnly(directory)) {
        return false;
    }

    SaveFileSystem::Handle old = system.openExisting(directory, base);
    if (old == SaveFileSystem::noFile && errno != ENOENT) {
        return false;
    }
    // The rename would replace even a file that may not be written; refuse it as an open for
    // writing would.
    if (old != SaveFileSystem::noFile && !system.mayWrite(directory, base)) {
        system.closeExisting(old);
        return false;
    }

    const std::string suffixForm = std::to_string(processId()) + "-";
    const std::size_t limit = system.nameLimit(directory);
    const std::string start =
        longNameStart(base).size() + suffixForm.size() + 3 + temporaryEnd.size() <= limit
            ? longNameStart(base)
            : shortNameStartFor(base);
    static int attempt = 0;
    for (int tries = 0; tries < 100 && handle == SaveFileSystem::noFile; ++tries) {
        temporaryName = start + std::to_string(processId()) + "-" + std::to_string(++attempt) +
                        std::string(temporaryEnd);
        setPending(directory, temporaryName);
        handle = system.createExclusive(directory, temporaryName,
                                        old != SaveFileSystem::noFile ? 0600 : newFilePermissions);
        if (handle == SaveFileSystem::noFile) {
            const bool nameTaken = errno == EEXIST;
            clearPending();
            if (!nameTaken) {
                break;
            }
        }
    }
    if (handle == SaveFileSystem::noFile) {
        temporaryName.clear();
        if (old != SaveFileSystem::noFile) {
            system.closeExisting(old);
        }
        return false;
    }
    pendingHandle = handle;
    if (old != SaveFileSystem::noFile) {
        const bool copied = system.copyAttributes(old, handle);
        system.closeExisting(old);  // on Windows an open file could not be replaced
        if (!copied) {
            discard();
            return false;
        }
    }
    buffer.resize(stagingSize);
    piecesPerCall = std::max<std::size_t>(1, system.pieceLimit());
    return true;
}

bool AtomicFile::writable() {
    if (handle == SaveFileSystem::noFile) {
        failure = true;
    }
    return !failure;
}

void AtomicFile::write(const void* data, std::size_t size) {
    if (!writable()) {
        return;
    }
    if (size > buffer.size() - buffered) {
        flush();
        if (size >= buffer.size()) {
            // Too large to be staged, and not kept: written before this call returns.
            pending.push_back({data, size});
            pendingBytes += size;
            flush();
            return;
        }
    }
    std::memcpy(buffer.data() + buffered, data, size);
    buffered += size;
}

void AtomicFile::writeKept(const void* data, std::size_t size) {
#ifdef _WIN32
    write(data, size);  // Windows has no gathered write for a plain file
#else
    if (size < inPlaceMinimum) {
        write(data, size);
        return;
    }
    if (!writable()) {
        return;
    }
    closeSegment();
    pending.push_back({data, size});
    pendingBytes += size;
    if (pending.size() >= piecesPerCall || pendingBytes >= gatherLimit) {
        flush();
    }
#endif
}

void AtomicFile::closeSegment() {
    if (buffered > segmentStart) {
        pending.push_back({buffer.data() + segmentStart, buffered - segmentStart});
        pendingBytes += buffered - segmentStart;
        segmentStart = buffered;
    }
}

void AtomicFile::flush() {
    closeSegment();
    std::size_t next = 0;  // the first piece not yet written whole
    while (!failure && next < pending.size()) {
        const std::size_t count = std::min(pending.size() - next, piecesPerCall);
        const long long step = system.writeSomeGathered(handle, pending.data() + next, count);
        if (step < 0 && errno == EINTR) {
            continue;
        }
        if (step <= 0) {
            failure = true;
            break;
        }
        written += static_cast<std::uint64_t>(step);
        // Past the pieces written whole, and into the one that the call stopped in.
        for (auto left = static_cast<std::uint64_t>(step); left > 0 && next < pending.size();) {
            SaveFileSystem::Piece& piece = pending[next];
            if (left < piece.size) {
                piece.data = static_cast<const char*>(piece.data) + left;
                piece.size -= static_cast<std::size_t>(left);
                break;
            }
            left -= piece.size;
            ++next;
        }
        if (written - writebackFrom >= writebackStep) {
            system.startWriteback(handle, writebackFrom, written - writebackFrom);
            writebackFrom = written;
        }
    }
    pending.clear();
    pendingBytes = 0;
    buffered = 0;
    segmentStart = 0;
}

bool AtomicFile::finish() {
    if (finished) {
        return !failure;
    }
    flush();
    bool good = !failure && handle != SaveFileSystem::noFile && system.syncFile(handle);
    if (handle != SaveFileSystem::noFile) {
        good = system.closeFile(handle) && good;
        handle = SaveFileSystem::noFile;
        pendingHandle = SaveFileSystem::noFile;
    }
    finished = true;
    if (!good) {
        failure = true;
        discard();
    }
    return good;
}

bool AtomicFile::commit() {
    if (!finish() || temporaryName.empty() ||
        !system.replaceFile(*location.directory, temporaryName, location.entry)) {
        failure = true;
        discard();
        return false;
    }
    clearPending();
    temporaryName.clear();
    system.syncDirectory(*location.directory);
    return true;
}

void AtomicFile::discard() {
    pending.clear();
    pendingBytes = 0;
    buffered = 0;
    segmentStart = 0;
    if (handle != SaveFileSystem::noFile) {
        system.closeFile(handle);
        handle = SaveFileSystem::noFile;
    }
    if (!temporaryName.empty()) {
        if (!system.removeFile(*location.directory, temporaryName)) {
            leftBehindName = location.shownDirectory + temporaryName;
        }
        temporaryName.clear();
        clearPending();
    }
}

void AtomicFile::holdSignals() {
#ifdef _WIN32
    // Windows cannot hold a signal back; it is ignored instead.
    for (const int signalNumber : endingSignals) {
        std::signal(signalNumber, SIG_IGN);
    }
#else
    const sigset_t held = endingSignalSet();
    ::sigprocmask(SIG_BLOCK, &held, nullptr);
#endif
}

void AtomicFile::removeLeftovers(const FoundFile& target, SaveFileSystem& fileSystem) {
    const std::string& base = target.entry;
    const std::string starts[] = {longNameStart(base), shortNameStartFor(base)};
    for (const std::string& name : fileSystem.entryNames(*target.directory)) {
        for (const std::string& start : starts) {
            if (startsWith(name, start) &&
                isTemporaryEnd(std::string_view(name).substr(start.size()))) {
                fileSystem.removeFile(*target.directory, name);  // never a directory
            }
        }
    }
}
