// Running the built zem10k as a player does, in a directory of the test's choosing, and other
// programs of the build the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ToolResult {
    int exitStatus = -1;      // the exit status, or 128 + the signal that ended the process
    std::string output;       // standard output, byte for byte
    std::string errorOutput;  // standard error
};

struct ToolLimits {
    std::optional<std::uint64_t> fileSizeBytes;      // RLIMIT_FSIZE, with SIGXFSZ ignored
    std::optional<std::uint64_t> addressSpaceBytes;  // RLIMIT_AS
};

// Standard output or standard error appended to an existing file instead of captured, as a
// shell's ">>" puts them; a path is relative to the test's working directory.
struct ToolStreams {
    std::string outputAppendedTo;  // empty: captured in ToolResult::output
    std::string errorAppendedTo;   // empty: captured in ToolResult::errorOutput
    // Standard error into a pipe that the test reads into ToolResult::errorOutput, not a file
    // (as a script that reads the messages has it); errorAppendedTo is then not used.
    bool errorThroughPipe = false;
};

// Runs the program at `program` with the given arguments (behind the program name), started
// directly, not through a shell. An empty working directory keeps the test's own.
ToolResult runExecutable(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingDirectory = "", const ToolLimits& limits = {},
                         const ToolStreams& streams = {});

// The system's part of runExecutable (run_tool_posix.cpp, run_tool_windows.cpp): runs the
// program with standard output and standard error written into the files at `outPath` and
// `errPath` (or appended where `streams` says) and returns its exit status.
int runCapturing(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& workingDirectory, const ToolLimits& limits,
                 const ToolStreams& streams, const std::string& outPath,
                 const std::string& errPath);

// Runs the tool so.
ToolResult runTool(const std::vector<std::string>& arguments,
                   const std::string& workingDirectory = "", const ToolLimits& limits = {},
                   const ToolStreams& streams = {});

// The path of the built tool.
std::string toolPath();

class ScratchDirectory;
// A copy of the built tool that every user may run, placed in `place`, which is opened to every
// user: tests that run the tool as another user cannot rely on reaching the build itself, which
// may lie below a directory that only its owner may enter.
std::string toolPathForEveryUser(const ScratchDirectory& place);
