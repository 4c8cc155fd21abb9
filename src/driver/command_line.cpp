/*
 * Fills the player and then the directory in one pass over the arguments, builds the prefix for
 * file names and prints the usage text.
 */
#include "driver/command_line.h"

#include <cstdlib>

#include "base/console.h"

namespace {

bool isHelpRequest(const std::string& argument) {
    return argument == "--help" || argument.find('?') != std::string::npos;
}

}  // namespace

CommandLine examineArguments(const std::vector<std::string>& arguments) {
    CommandLine commandLine;
    for (const std::string& argument : arguments) {
        // Tested before the argument is placed, so "3 dir ?" prints the usage text instead of
        // failing on a third argument.
        if (isHelpRequest(argument)) {
            printUsage();
        }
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
    // "C:" must stay bare: it means the current directory of that drive, while "C:/" would mean
    // its root. An empty argument has returned above, because back() needs at least one character.
    const char last = directoryArgument.back();
    if (last == '/' || last == '\\' || last == ':') {
        return directoryArgument;
    }
    return directoryArgument + "/";
}

void printUsage() {
    print(
        "ZEM10K -- ZEM with 10000 Minefields -- 2026 by the ZEM10K developers\n"
        "\n"
        "Usage: ZEM10K <player> <dir>\n"
        "\n"
        "Preconditions: turn must be unpacked, ZEM must have seen it\n"
        "i.e., before this program, do\n"
        "\trolvex <params>\t\t;; let me plug just once ;)\n"
        "\tzem <params> /b\n");
    flushOutput();
    std::exit(1);
}
