/*
 * Forks and execs one program with its streams pointed at files in a scratch directory, then polls
 * for its end until a deadline. The argument and environment arrays are built before the fork,
 * because the child may not allocate. The child sets up its group, streams, directory and limit in
 * that order and reports a failed step only through its exit status. The parent reads the captures
 * back before the scratch directory goes away on return.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "support/scratch_directory.h"
#include "support/target_command.h"

extern char** environ;

namespace {

std::string readCapture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool isClosed(const ProgramStart& start, int stream) {
    return std::find(start.closedStreams.begin(), start.closedStreams.end(), stream) !=
           start.closedStreams.end();
}

// In the child: from here on only calls that are safe after fork.
[[noreturn]] void startChild(const ProgramStart& start, const std::string& outPath,
                             const std::string& errPath, char** argv, char** envp) {
    setpgid(0, 0);
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The statuses 125 for streams, 126 for the directory and 127 for the exec tell which step
    // failed, though a program may return the same numbers itself. _exit skips the exit handlers
    // and buffered output copied from the test process.
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
        _exit(125);
    }
    // An open may itself return 0, 1 or 2 when the test runs with that stream closed, so only
    // higher numbers are spare copies.
    for (const int extra : {in, out, err}) {
        if (extra > 2) {
            ::close(extra);
        }
    }
    if (!start.workingDirectory.empty() && chdir(start.workingDirectory.c_str()) != 0) {
        _exit(126);
    }
    if (start.addressSpaceBytes) {
        const auto bytes = static_cast<rlim_t>(*start.addressSpaceBytes);
        const rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_AS, &limit);
    }
    // Closed last, since a descriptor opened afterwards would take the freed number.
    for (const int stream : start.closedStreams) {
        ::close(stream);
    }
    execve(argv[0], argv, envp);
    _exit(127);
}

}  // namespace

ProgramResult runProgram(const ProgramStart& start) {
    if (start.arguments.empty()) {
        throw std::logic_error("runProgram needs the program's path");
    }
    ScratchDirectory capture;
    const std::string outPath = capture.file("stdout");
    const std::string errPath = capture.file("stderr");
    // The argv pointers refer into these strings, so the vector must stay unchanged until the
    // fork.
    std::vector<std::string> strings = targetCommand(start.arguments);
    std::vector<char*> argv;
    for (std::string& argument : strings) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment = start.environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string inherited = *entry;
        const std::string name = inherited.substr(0, inherited.find('='));
        // The "=" is part of the comparison: a given "PATH=/x" drops the inherited PATH but leaves
        // PATHEXT alone.
        const bool replaced = std::any_of(
            start.environment.begin(), start.environment.end(), [&](const std::string& given) {
                return given.compare(0, name.size() + 1, name + "=") == 0;
            });
        if (!replaced) {
            environment.push_back(inherited);
        }
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        startChild(start, outPath, errPath, argv.data(), envp.data());
    }
    setpgid(child, child);  // also here, so that the group exists before any kill

    ProgramResult result;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(start.timeoutSeconds);
    int status = 0;
    for (;;) {
        // WNOHANG returns 0 while the child runs, which lets the loop look at the deadline between
        // waits.
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            break;
        }
        if (done < 0 && errno != EINTR) {
            throw std::runtime_error("waitpid failed");
        }
        if (std::chrono::steady_clock::now() > deadline) {
            result.timedOut = true;
            // The negative number addresses the whole group; the wait below then reaps the child
            // and fills in status.
            kill(-child, SIGKILL);
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (!isClosed(start, 1)) {
        result.output = readCapture(outPath);
    }
    if (!isClosed(start, 2)) {
        result.errorOutput = readCapture(errPath);
    }
    return result;
}
