/*
 * Starts a program detached from the test's own streams, lets the test watch or drain its output,
 * and collects its exit status once, with one implementation for Windows and one for POSIX. The
 * constructor gives the child the write end of a pipe and keeps only the read end, so reading ends
 * when the last writer is gone. running() and wait() share ended and status: whichever sees the
 * end first stores the result, and later calls answer from it. The destructor relies on both to
 * stop a program that still runs before it releases the handles.
 */
#include "support/background_run.h"

#ifdef _WIN32

#include <windows.h>

#include <stdexcept>
#include <thread>

#include "support/windows_start.h"

BackgroundRun::BackgroundRun(const std::vector<std::string>& command, bool outputIntoPipe,
                             bool outputHeld) {
    if (outputHeld) {
        throw std::logic_error("a pipe held full before the start is POSIX-only");
    }
    // Handles made with these attributes can be inherited, which the child needs for its standard
    // streams.
    SECURITY_ATTRIBUTES inherited{};
    inherited.nLength = sizeof(inherited);
    inherited.bInheritHandle = TRUE;
    const HANDLE null =
        CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherited, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (null == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot open NUL");
    }
    // Without a pipe the output goes to the null device, so the start below is the same in both
    // cases.
    HANDLE writeEnd = null;
    if (outputIntoPipe) {
        HANDLE readEnd = nullptr;
        if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0)) {
            CloseHandle(null);
            throw std::runtime_error("pipe failed");
        }
        // The read end stays with the test. A copy in the child would keep the pipe open for
        // reading after the test had closed its own.
        SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
        output = readEnd;
    }
    try {
        process = startProcess(command.front(),
                               std::vector<std::string>(command.begin() + 1, command.end()), "",
                               null, writeEnd, null);
    } catch (...) {
        // An exception leaves the constructor before the object exists, so the destructor will not
        // run and the handles must be closed here.
        if (outputIntoPipe) {
            CloseHandle(writeEnd);
            CloseHandle(output);
        }
        CloseHandle(null);
        throw;
    }
    // The test must give up its write end: while it is open, ReadFile in readOutput() would wait
    // for more data even after the program had ended.
    if (outputIntoPipe) {
        CloseHandle(writeEnd);
    }
    CloseHandle(null);
}

BackgroundRun::~BackgroundRun() {
    // The handle is closed only after the process has ended, because running() and wait() both
    // need it.
    if (running()) {
        TerminateProcess(process, 1);
        wait();
    }
    CloseHandle(process);
    if (output != nullptr) {
        CloseHandle(output);
    }
}

bool BackgroundRun::waitForUnreadOutput(std::size_t bytes, std::chrono::seconds longest) {
    const auto deadline = std::chrono::steady_clock::now() + longest;
    while (std::chrono::steady_clock::now() < deadline && running()) {
        DWORD unread = 0;
        // Peeking leaves the bytes in the pipe, so a later readOutput() still returns them.
        if (output != nullptr && PeekNamedPipe(output, nullptr, 0, nullptr, &unread, nullptr) &&
            unread >= bytes) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

std::string BackgroundRun::readOutput() {
    std::string text;
    char block[65536];
    DWORD count = 0;
    // ReadFile fails once the pipe is empty and its write ends are closed, which is the normal end
    // of this loop.
    while (output != nullptr && ReadFile(output, block, sizeof block, &count, nullptr) &&
           count > 0) {
        text.append(block, count);
    }
    return text;
}

int BackgroundRun::wait() {
    if (!ended) {
        WaitForSingleObject(process, INFINITE);
        ended = true;
        status = exitStatusOf(process);
    }
    return status;
}

bool BackgroundRun::running() {
    // A timeout of 0 makes this a poll that returns at once.
    if (!ended && WaitForSingleObject(process, 0) == WAIT_OBJECT_0) {
        ended = true;
        status = exitStatusOf(process);
    }
    return !ended;
}

#else

#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

// Fills the pipe's write end until it holds no more; the bytes put in.
std::size_t fillPipe(int writeEnd) {
    // O_NONBLOCK makes a full pipe report EAGAIN instead of blocking the test. The flag belongs to
    // the open pipe end, which the child will share, so the old flags have to be put back
    // afterwards.
    const int flags = ::fcntl(writeEnd, F_GETFL);
    ::fcntl(writeEnd, F_SETFL, flags | O_NONBLOCK);
    const std::string block(4096, '.');
    std::size_t total = 0;
    for (;;) {
        const ssize_t count = ::write(writeEnd, block.data(), block.size());
        if (count > 0) {
            total += static_cast<std::size_t>(count);
        } else if (count < 0 && errno == EAGAIN) {
            // Single bytes too: a pipe takes a write of many bytes only while it has a page free.
            if (::write(writeEnd, block.data(), 1) != 1) {
                break;
            }
            ++total;
        } else if (count < 0 && errno != EINTR) {
            break;
        }
    }
    ::fcntl(writeEnd, F_SETFL, flags);  // the program's writes wait, as into any pipe
    return total;
}

}  // namespace

BackgroundRun::BackgroundRun(const std::vector<std::string>& command, bool outputIntoPipe,
                             bool outputHeld) {
    // Holding the output needs a pipe, so outputHeld alone is enough to ask for one.
    outputIntoPipe = outputIntoPipe || outputHeld;
    // posix_spawn takes pointers to modifiable characters, so argv points into this copy, which
    // has to outlive the call. It must not be resized once the pointers are taken.
    std::vector<std::string> strings = command;
    std::vector<char*> argv;
    for (std::string& argument : strings) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    int pipeEnds[2] = {-1, -1};
    // O_CLOEXEC keeps both pipe ends out of the program, apart from the duplicate made as
    // descriptor 1, which does not carry the flag.
    if (outputIntoPipe && ::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    if (outputHeld) {
        // The pipe is filled before the start, so even the program's first write finds no room.
        filler = fillPipe(pipeEnds[1]);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outputIntoPipe) {
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The program starts as CTest starts a test: every signal at its default and none blocked,
    // whatever this process was started with (a shell's background job ignores SIGINT and
    // SIGQUIT, and a program inherits what is ignored).
    sigset_t everySignal;
    sigfillset(&everySignal);
    sigset_t noSignal;
    sigemptyset(&noSignal);
    posix_spawnattr_setsigdefault(&attributes, &everySignal);
    posix_spawnattr_setsigmask(&attributes, &noSignal);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // Group 0 means a new group whose id is the child's own process id; the destructor's
    // kill(-child, ...) depends on that.
    posix_spawnattr_setpgroup(&attributes, 0);
    const int error = posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // With the test's write end closed, read() reports the end of the output as soon as the
    // program and its descendants have closed theirs.
    if (outputIntoPipe) {
        ::close(pipeEnds[1]);
        output = pipeEnds[0];
    }
    if (error != 0) {
        if (output >= 0) {
            ::close(output);
        }
        throw std::runtime_error("cannot start " + command.front());
    }
}

BackgroundRun::~BackgroundRun() {
    // A negative id signals the whole process group, so processes the program started in it are
    // killed too. wait() then reaps the child so that no zombie stays behind.
    if (running()) {
        ::kill(-child, SIGKILL);
        ::kill(-child, SIGCONT);
        wait();
    }
    if (output >= 0) {
        ::close(output);
    }
}

bool BackgroundRun::waitForUnreadOutput(std::size_t bytes, std::chrono::seconds longest) {
    const auto deadline = std::chrono::steady_clock::now() + longest;
    while (std::chrono::steady_clock::now() < deadline && running()) {
        int unread = 0;
        // FIONREAD counts the filler as well, so it is added to the number asked for.
        if (output >= 0 && ::ioctl(output, FIONREAD, &unread) == 0 &&
            static_cast<std::size_t>(unread) >= bytes + filler) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

std::string BackgroundRun::readOutput() {
    std::string text;
    char block[65536];
    for (;;) {
        const ssize_t count = output >= 0 ? ::read(output, block, sizeof block) : 0;
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return text;
        }
        // The filler went in first and so comes out first. With filler 70000, a read of 65536
        // bytes is dropped whole and leaves 4464; a next read of 5000 bytes adds its last 536 to
        // the text.
        const std::size_t skipped = std::min(filler, static_cast<std::size_t>(count));
        filler -= skipped;
        text.append(block + skipped, static_cast<std::size_t>(count) - skipped);
    }
}

int BackgroundRun::wait() {
    if (!ended) {
        int raw = 0;
        while (waitpid(child, &raw, 0) < 0) {
        }
        ended = true;
        // A program killed by SIGKILL, signal 9, gives 137, as a shell would report it.
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
    return status;
}

bool BackgroundRun::running() {
    if (ended) {
        return false;
    }
    int raw = 0;
    // With WNOHANG, waitpid returns 0 while the child runs, and its id only when it has been
    // reaped.
    if (waitpid(child, &raw, WNOHANG) == child) {
        ended = true;
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
    return !ended;
}

#endif
