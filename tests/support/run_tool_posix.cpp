#include "support/run_tool.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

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

    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        const auto openStream = [](const std::string& capture, const std::string& appended) {
            return appended.empty() ? ::open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                                    : ::open(appended.c_str(), O_WRONLY | O_APPEND);
        };
        const int out = openStream(outPath, streams.outputAppendedTo);
        const int err = openStream(errPath, streams.errorAppendedTo);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
            dup2(in, 0) < 0) {
            _exit(125);
        }
        if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0) {
            _exit(126);
        }
        if (limits.fileSizeBytes) {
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
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
