// The command line: two positional arguments, the player and the game directory, and the usage
// text that a help request prints.
//
// "--help" (exactly) or any argument that contains "?" is a help request and prints the usage
// text at once, whatever came before it. There are no options: any other argument, also one
// that begins with "-" or "/", is positional. A third positional argument ends the run with
// "invalid command line" before later arguments are looked at.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct CommandLine {
    std::optional<std::string> player;
    std::optional<std::string> directory;
};

// Examines the arguments behind the program name, first to last. Does not return on a help
// request or a third positional argument.
CommandLine examineArguments(const std::vector<std::string>& arguments);

// The game directory prefix for a directory argument: unchanged when it is empty or ends in a
// slash, a backslash or a colon (a DOS drive), otherwise with one "/" appended.
std::string directoryPrefix(const std::string& directoryArgument);

// Writes the eight lines of the usage text to standard output and ends the process with exit
// status 1.
[[noreturn]] void printUsage();
