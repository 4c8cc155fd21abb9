/*
 * Finds strace and tries it out on the built tool, so that tests learn beforehand whether tracing
 * works. The trial goes through runProgram, with leak checking off and a timeout, and a failure
 * comes back as a readable reason.
 */
#include "support/strace_run.h"
#include "support/target_command.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "support/run_program.h"
#include "support/run_tool.h"

std::string straceProgram() {
    const char* path = std::getenv("PATH");
    std::stringstream directories(path != nullptr ? path : "/usr/bin:/bin");
    std::string directory;
    while (std::getline(directories, directory, ':')) {
        const std::filesystem::path candidate = std::filesystem::path(directory) / "strace";
        if (!directory.empty() && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return "";
}

std::string noLeakCheck() {
    // The setting goes last because a later option overrides an earlier one: "a=1" becomes
    // "ASAN_OPTIONS=a=1:detect_leaks=0".
    const char* options = std::getenv("ASAN_OPTIONS");
    return std::string("ASAN_OPTIONS=") + (options != nullptr ? std::string(options) + ":" : "") +
           "detect_leaks=0";
}

std::string whyStraceCannotTrace(const std::string& strace) {
    if (strace.empty()) {
        return "strace is not installed";
    }
    if (underEmulator()) {
        return underEmulatorReason(emulatorHidesCallsFromStrace);
    }
    ProgramStart start;
    start.arguments = {strace,     "-qq",        "-o", "/dev/null",
                       "-e",       "trace=read", "-e", "inject=getpid:retval=1",
                       toolPath(), "--help"};
    start.timeoutSeconds = 20;
    start.environment = {noLeakCheck()};
    const ProgramResult result = runProgram(start);
    // The status alone is not enough, as strace also exits with 1 on its own errors; the output
    // must begin with the tool's text.
    if (result.exitStatus != 1 || result.output.rfind("ZEM10K", 0) != 0) {
        return "strace cannot trace the tool here (ptrace not allowed?): " + result.errorOutput;
    }
    return "";
}
