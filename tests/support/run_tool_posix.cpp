/*
 * Runs a program in a forked child and turns its wait status into one number. Standard output and
 * standard error go to capture files, to existing files in append mode, or, for standard error,
 * through a pipe that the parent drains into the capture file. The parent drains the pipe to its
 * end before it waits for the child, since a child blocked on a full pipe would never exit.
 */
#include "support/run_tool.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

// Reads the pipe up to its end into the file at `path`; a run that holds the pipe open for
// more than five minutes is killed, as by the Windows side's limit.
void drainInto(int pipe, pid_t child, const std::string& path) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    char buffer[4096];
    for (;;) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            break;
        }
        // A fresh pollfd each round starts with revents at 0, so a timeout or an interrupted poll
        // both lead to another round. The one-second timeout brings a silent run back to the
        // deadline check.
        pollfd ready{pipe, POLLIN, 0};
        if (::poll(&ready, 1, 1000) < 0 && errno != EINTR) {
            break;
        }
        if (ready.revents == 0) {
            continue;
        }
        const ssize_t got = ::read(pipe, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero is the end of the pipe, reached once no process holds its write end.
        if (got <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe);
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

#include "support/target_command.h"

int runCapturing(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& workingDirectory, const ToolLimits& limits,
                 const ToolStreams& streams, const std::string& outPath,
                 const std::string& errPath) {
    std::vector<std::string> command = {program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<std::string> argvStrings = targetCommand(command);
    std::vector<char*> argv;
    for (std::string& argument : argvStrings) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    int errorPipe[2] = {-1, -1};
    // The read end closes at the exec, so the program gets only the write end, as its standard
    // error.
    if (streams.errorThroughPipe &&
        (::pipe(errorPipe) != 0 || ::fcntl(errorPipe[0], F_SETFD, FD_CLOEXEC) != 0)) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        const auto openStream = [](const std::string& capture, const std::string& appended) {
            // Without O_CREAT an append target must already exist; otherwise the child ends with
            // 125.
            return appended.empty() ? ::open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                                    : ::open(appended.c_str(), O_WRONLY | O_APPEND);
        };
        const int out = openStream(outPath, streams.outputAppendedTo);
        const int err =
            streams.errorThroughPipe ? errorPipe[1] : openStream(errPath, streams.errorAppendedTo);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
            dup2(in, 0) < 0) {
            _exit(125);
        }
        // Comes after the opens, so relative stream paths are resolved in the test's directory,
        // but a relative program path in the new one.
        if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0) {
            _exit(126);
        }
        if (limits.fileSizeBytes) {
            // An ignored signal stays ignored across the exec, so a write beyond the limit fails
            // with EFBIG instead of killing the program.
            std::signal(SIGXFSZ, SIG_IGN);
            const auto bytes = static_cast<rlim_t>(*limits.fileSizeBytes);
            const rlimit limit{bytes, bytes};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (limits.addressSpaceBytes) {
            const auto bytes = static_cast<rlim_t>(*limits.addressSpaceBytes);
            const rlimit limit{bytes, bytes};
            setrlimit(RLIMIT_AS, &limit);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent's own copy of the write end has to go first, or the drain would never see the
    // end.
    if (streams.errorThroughPipe) {
        ::close(errorPipe[1]);
        drainInto(errorPipe[0], child, errPath);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    // An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
