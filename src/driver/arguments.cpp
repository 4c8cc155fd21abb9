/*
 * Assigns the arguments by position, the player before the directory, and turns the directory into
 * a prefix that file names can be appended to.
 */
#include "driver/arguments.h"

#include "driver/fail.h"
#include "driver/usage.h"

namespace {

bool isHelpRequest(const std::string& argument) {
    return argument == "--help" || argument.find('?') != std::string::npos;
}

}  // namespace

CommandLine examineArguments(const std::vector<std::string>& arguments) {
    CommandLine commandLine;
    for (const std::string& argument : arguments) {
        if (isHelpRequest(argument)) {
            printUsage();
        }
        // An empty argument still takes its place, since the test asks whether the value is set.
        if (!commandLine.player) {
            commandLine.player = argument;
        } else if (!commandLine.directory) {
            commandLine.directory = argument;
        } else {
            fail("invalid command line");
        }
    }
    return commandLine;
}

std::string directoryPrefix(const std::string& directoryArgument) {
    if (directoryArgument.empty()) {
        return directoryArgument;
    }
    // "games" becomes "games/", while "games/" stays as it is.
    const char last = directoryArgument.back();
    if (last == '/' || last == '\\' || last == ':') {
        return directoryArgument;
    }
    return directoryArgument + "/";
}
