#include "support/run_tool.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "support/scratch_directory.h"

#ifdef _WIN32
#include <windows.h>

#include "support/windows_start.h"
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::string toolPath() {
    return std::filesystem::absolute(ZEM10K_PATH).string();
}

std::string toolPathForEveryUser(const ScratchDirectory& place) {
    namespace fs = std::filesystem;
    const fs::path copy = place.path() / fs::path(toolPath()).filename();
    fs::copy_file(toolPath(), copy, fs::copy_options::overwrite_existing);
    const fs::perms everyoneRuns = fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec;
    fs::permissions(copy, everyoneRuns);
    fs::permissions(place.path(), everyoneRuns);
    return copy.string();
}

ToolResult runTool(const std::vector<std::string>& arguments, const std::string& workingDirectory,
                   const ToolLimits& limits, const ToolStreams& streams) {
    return runExecutable(toolPath(), arguments, workingDirectory, limits, streams);
}

#ifndef _WIN32

ToolResult runExecutable(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingDirectory, const ToolLimits& limits,
                         const ToolStreams& streams) {
    ScratchDirectory capture;
    const std::string outPath = capture.file("stdout");
    const std::string errPath = capture.file("stderr");

    std::vector<std::string> argvStrings = {program};
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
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
            const rlimit limit{*limits.fileSizeBytes, *limits.fileSizeBytes};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (limits.addressSpaceBytes) {
            const rlimit limit{*limits.addressSpaceBytes, *limits.addressSpaceBytes};
            setrlimit(RLIMIT_AS, &limit);
        }
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    ToolResult result;
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.output = readText(outPath);
    result.errorOutput = readText(errPath);
    return result;
}

#else

namespace {

// A handle that the child inherits, closed when it goes out of scope.
class InheritedHandle {
  public:
    InheritedHandle(const std::string& path, DWORD access, DWORD disposition) {
        SECURITY_ATTRIBUTES attributes{};
        attributes.nLength = sizeof(attributes);
        attributes.bInheritHandle = TRUE;
        handle = CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                             disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            throw std::runtime_error("cannot open " + path);
        }
    }
    ~InheritedHandle() { CloseHandle(handle); }
    InheritedHandle(const InheritedHandle&) = delete;
    InheritedHandle& operator=(const InheritedHandle&) = delete;
    HANDLE get() const { return handle; }

  private:
    HANDLE handle;
};

}  // namespace

ToolResult runExecutable(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingDirectory, const ToolLimits& limits,
                         const ToolStreams& streams) {
    if (limits.fileSizeBytes || limits.addressSpaceBytes) {
        // A test that needs a limit must skip on Windows; running it without one would pass
        // for the wrong reason.
        throw std::logic_error("ToolLimits are POSIX-only");
    }
    ScratchDirectory capture;
    const std::string outPath = capture.file("stdout");
    const std::string errPath = capture.file("stderr");

    ToolResult result;
    {
        const InheritedHandle in("NUL", GENERIC_READ, OPEN_EXISTING);
        const auto openStream = [](const std::string& capture, const std::string& appended) {
            return appended.empty()
                       ? std::make_unique<InheritedHandle>(capture, GENERIC_WRITE, CREATE_ALWAYS)
                       : std::make_unique<InheritedHandle>(appended, FILE_APPEND_DATA,
                                                           OPEN_EXISTING);
        };
        const std::unique_ptr<InheritedHandle> out = openStream(outPath, streams.outputAppendedTo);
        const std::unique_ptr<InheritedHandle> err = openStream(errPath, streams.errorAppendedTo);
        const HANDLE process =
            startProcess(program, arguments, workingDirectory, in.get(), out->get(), err->get());
        WaitForSingleObject(process, INFINITE);
        result.exitStatus = exitStatusOf(process);
        CloseHandle(process);
    }
    result.output = readText(outPath);
    result.errorOutput = readText(errPath);
    return result;
}

#endif
