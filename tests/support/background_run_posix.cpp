/*
 * Starts a program with posix_spawn, its standard output in a pipe or discarded, and follows it
 * until it is reaped. The filler count set at the start is used by both methods that look at the
 * pipe, so that only the program's own bytes are counted or returned. wait() and running() share
 * the stored end: whichever reaps the child first keeps its status for the other. A held pipe has
 * to be emptied with readOutput() before wait(), since a program blocked on it cannot finish by
 * itself.
 */
#include "support/background_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <memory>
#include <stdexcept>
#include <thread>

#include "support/target_command.h"

extern char** environ;

struct BackgroundRun::Process {
    pid_t child = -1;
    int output = -1;         // the read end of the pipe, if any
    std::size_t filler = 0;  // bytes put into the pipe before the start, not yet read
};

namespace {

// Fills the pipe's write end until it holds no more; the bytes put in.
std::size_t fillPipe(int writeEnd) {
    const int flags = ::fcntl(writeEnd, F_GETFL);
    ::fcntl(writeEnd, F_SETFL, flags | O_NONBLOCK);
    const std::string block(4096, '.');
    std::size_t total = 0;
    // With room for 65536 bytes, sixteen blocks go in, then a block and a single byte are both
    // refused, and the total is 65536.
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

BackgroundRun::BackgroundRun(const std::vector<std::string>& command, BackgroundOutput output)
    : process(std::make_unique<Process>()) {
    const bool outputHeld = output == BackgroundOutput::heldPipe;
    const bool outputIntoPipe = output != BackgroundOutput::nullDevice;
    std::vector<std::string> strings = targetCommand(command);
    std::vector<char*> argv;
    // The pointers lead into strings, which therefore has to stay unchanged until the program is
    // started.
    for (std::string& argument : strings) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    int pipeEnds[2] = {-1, -1};
    // Close-on-exec keeps both ends out of the program; the copy made on descriptor 1 does not
    // carry the flag.
    if (outputIntoPipe && ::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    if (outputHeld) {
        process->filler = fillPipe(pipeEnds[1]);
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
    // Group 0 makes the child's own id the group's id, which the destructor relies on when it
    // signals the negative id.
    posix_spawnattr_setpgroup(&attributes, 0);
    const int error =
        posix_spawn(&process->child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // Were this write end left open here, readOutput() would never see the end of the pipe.
    if (outputIntoPipe) {
        ::close(pipeEnds[1]);
        process->output = pipeEnds[0];
    }
    if (error != 0) {
        // A constructor that throws gets no destructor call, so the read end is closed here.
        if (process->output >= 0) {
            ::close(process->output);
        }
        throw std::runtime_error("cannot start " + command.front());
    }
}

BackgroundRun::~BackgroundRun() {
    // running() reaps a child that has already ended, so signals go out only while its id is still
    // held and cannot belong to another process.
    if (running()) {
        ::kill(-process->child, SIGKILL);
        ::kill(-process->child, SIGCONT);
        wait();
    }
    if (process->output >= 0) {
        ::close(process->output);
    }
}

bool BackgroundRun::waitForUnreadOutput(std::size_t bytes, std::chrono::seconds longest) {
    const auto deadline = std::chrono::steady_clock::now() + longest;
    while (std::chrono::steady_clock::now() < deadline && running()) {
        int unread = 0;
        // FIONREAD counts the filler as well, so what is left of it is added to the threshold.
        if (process->output >= 0 && ::ioctl(process->output, FIONREAD, &unread) == 0 &&
            static_cast<std::size_t>(unread) >= bytes + process->filler) {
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
        const ssize_t count =
            process->output >= 0 ? ::read(process->output, block, sizeof block) : 0;
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return text;
        }
        // The filler went in first and so comes out first: with 5000 bytes of it left and 6000
        // read, the last 1000 are kept.
        const std::size_t skipped = std::min(process->filler, static_cast<std::size_t>(count));
        process->filler -= skipped;
        text.append(block + skipped, static_cast<std::size_t>(count) - skipped);
    }
}

int BackgroundRun::wait() {
    if (!ended) {
        int raw = 0;
        while (waitpid(process->child, &raw, 0) < 0) {
        }
        ended = true;
        // A program ended by SIGKILL, signal 9, gives 137.
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
    return status;
}

bool BackgroundRun::running() {
    if (ended) {
        return false;
    }
    int raw = 0;
    // WNOHANG gives 0 while the child runs. Its status can be collected only once, so it is stored
    // here for a later wait().
    if (waitpid(process->child, &raw, WNOHANG) == process->child) {
        ended = true;
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
    return !ended;
}

int BackgroundRun::pid() const {
    return process->child;
}
