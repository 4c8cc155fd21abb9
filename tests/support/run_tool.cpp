/*
 * Runs a program through runCapturing with two scratch files and reads them back into the result
 * beside the exit status. runTool is the same run with the built tool's path filled in.
 */
#include "support/run_tool.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/scratch_directory.h"

namespace {

// A file that cannot be opened reads as empty text, as when a stream was appended elsewhere and no
// capture file was made.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::string toolPath() {
    // Absolute, because a relative path would no longer lead to the tool once the child has
    // changed its directory.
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
    // On a directory the execute permission is the right to enter it, without which other users
    // could not reach the copy. Write permission stays with the owner (mode 0755).
    fs::permissions(place.path(), everyoneRuns);
    return copy.string();
}

ToolResult runTool(const std::vector<std::string>& arguments, const std::string& workingDirectory,
                   const ToolLimits& limits, const ToolStreams& streams) {
    return runExecutable(toolPath(), arguments, workingDirectory, limits, streams);
}

ToolResult runExecutable(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingDirectory, const ToolLimits& limits,
                         const ToolStreams& streams) {
    // Must outlive both reads below, as its destructor deletes the files.
    ScratchDirectory capture;
    const std::string outputPath = capture.file("stdout");
    const std::string errorPath = capture.file("stderr");
    ToolResult result;
    result.exitStatus =
        runCapturing(program, arguments, workingDirectory, limits, streams, outputPath, errorPath);
    result.output = readText(outputPath);
    result.errorOutput = readText(errorPath);
    return result;
}
