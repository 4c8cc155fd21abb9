#include "support/run_tool.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/scratch_directory.h"

#ifdef _WIN32
#include <windows.h>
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
                   const ToolLimits& limits) {
    return runExecutable(toolPath(), arguments, workingDirectory, limits);
}

#ifndef _WIN32

ToolResult runExecutable(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingDirectory, const ToolLimits& limits) {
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
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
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

// One argument as the C runtime of the child splits its command line back into argv: quoted
// when it is empty or holds a blank or a quote; inside quotes, a run of backslashes is doubled
// when a quote follows it (the closing one included), and a quote is escaped by a backslash.
void appendQuoted(std::string& commandLine, const std::string& argument) {
    if (!commandLine.empty()) {
        commandLine += ' ';
    }
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
        commandLine += argument;
        return;
    }
    commandLine += '"';
    std::size_t backslashes = 0;
    for (const char character : argument) {
        if (character == '\\') {
            ++backslashes;
            continue;
        }
        if (character == '"') {
            commandLine.append(2 * backslashes + 1, '\\');
        } else {
            commandLine.append(backslashes, '\\');
        }
        backslashes = 0;
        commandLine += character;
    }
    commandLine.append(2 * backslashes, '\\');
    commandLine += '"';
}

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
                         const std::string& workingDirectory, const ToolLimits& limits) {
    if (limits.fileSizeBytes || limits.addressSpaceBytes) {
        // A test that needs a limit must skip on Windows; running it without one would pass
        // for the wrong reason.
        throw std::logic_error("ToolLimits are POSIX-only");
    }
    ScratchDirectory capture;
    const std::string outPath = capture.file("stdout");
    const std::string errPath = capture.file("stderr");

    std::string commandLine;
    appendQuoted(commandLine, program);
    for (const std::string& argument : arguments) {
        appendQuoted(commandLine, argument);
    }

    ToolResult result;
    {
        const InheritedHandle in("NUL", GENERIC_READ, OPEN_EXISTING);
        const InheritedHandle out(outPath, GENERIC_WRITE, CREATE_ALWAYS);
        const InheritedHandle err(errPath, GENERIC_WRITE, CREATE_ALWAYS);
        STARTUPINFOA startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in.get();
        startup.hStdOutput = out.get();
        startup.hStdError = err.get();
        PROCESS_INFORMATION process{};
        // Under Wine a start now and then fails with an internal error while the machine is
        // busy; the same start a moment later succeeds.
        for (int attempt = 1;; ++attempt) {
            if (CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                               nullptr,
                               workingDirectory.empty() ? nullptr : workingDirectory.c_str(),
                               &startup, &process)) {
                break;
            }
            const DWORD error = GetLastError();
            if (error != ERROR_INTERNAL_ERROR || attempt == 5) {
                throw std::runtime_error("cannot start " + program + " (error " +
                                         std::to_string(error) + ")");
            }
            Sleep(100 * attempt);
        }
        CloseHandle(process.hThread);
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD exitCode = 0;
        GetExitCodeProcess(process.hProcess, &exitCode);
        CloseHandle(process.hProcess);
        // An unhandled exception ends a process with its status code (0xC0000005 and the
        // like); it counts as the end by a signal, 128 + the low bits of the code.
        result.exitStatus = exitCode >= 0xC0000000u ? 128 + static_cast<int>(exitCode & 0x7F)
                                                    : static_cast<int>(exitCode);
    }
    result.output = readText(outPath);
    result.errorOutput = readText(errPath);
    return result;
}

#endif
