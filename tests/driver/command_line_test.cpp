// The command line as a player types it: help requests, positional arguments and the game
// directory prefix, checked on the built tool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/command_line.h"
#include "support/case_name.h"
#include "support/run_tool.h"
#include "support/scratch_directory.h"

namespace {

// Expected standard output for each help case, compared byte for byte, so the tabs, blank lines
// and final newline all count.
const std::string usageText =
    "ZEM10K -- ZEM with 10000 Minefields -- 2026 by the ZEM10K developers\n"
    "\n"
    "Usage: ZEM10K <player> <dir>\n"
    "\n"
    "Preconditions: turn must be unpacked, ZEM must have seen it\n"
    "i.e., before this program, do\n"
    "\trolvex <params>\t\t;; let me plug just once ;)\n"
    "\tzem <params> /b\n";

struct CommandLineCase {
    const char* name;
    // What follows the program name: the first positional argument is the player, the second the
    // directory.
    std::vector<std::string> arguments;
    std::string expectedOutput;
};

class CommandLineTest : public testing::TestWithParam<CommandLineCase> {};

// One body serves help and errors alike, because a help request also ends with status 1 and its
// text goes to standard output, leaving standard error empty.
TEST_P(CommandLineTest, PrintsExactlyThisAndExitsWithOne) {
    // An empty scratch directory as the working directory: no file of a run exists there.
    ScratchDirectory workingDirectory;
    const ToolResult result = runTool(GetParam().arguments, workingDirectory.path().string());
    EXPECT_EQ(result.output, GetParam().expectedOutput);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errorOutput, "");
    EXPECT_TRUE(workingDirectory.entries().empty()) << "the run created a file";
}

// The cases pin a left-to-right scan in which the first decisive argument wins: "3 dir --help"
// prints the usage, but in "3 dir extra --help" the third positional ends the scan first. A
// question mark counts anywhere inside an argument, while --help must match whole and in lower
// case. In the last case -h is the player and mygame gets a slash, giving mygame/zem-h.db.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    testing::Values(
        CommandLineCase{"NoArguments", {}, "ERROR: missing directory name\n"},
        CommandLineCase{"PlayerOnly", {"3"}, "ERROR: missing directory name\n"},
        CommandLineCase{"HelpFirst", {"--help"}, usageText},
        CommandLineCase{"HelpSecond", {"3", "--help"}, usageText},
        CommandLineCase{"HelpThird", {"3", "dir", "--help"}, usageText},
        CommandLineCase{"HelpBeforeThirdPositional", {"3", "--help", "x", "y"}, usageText},
        CommandLineCase{"QuestionMarkAlone", {"?"}, usageText},
        CommandLineCase{"QuestionMarkInsideDirectory", {"3", "games/tu?n"}, usageText},
        CommandLineCase{"QuestionMarkInThird", {"3", "dir", "a?b"}, usageText},
        CommandLineCase{"ThirdPositional", {"3", "dir", "extra"}, "ERROR: invalid command line\n"},
        CommandLineCase{"HelpAfterThirdPositionalIsNeverSeen",
                        {"3", "dir", "extra", "--help"},
                        "ERROR: invalid command line\n"},
        CommandLineCase{"HelpWithSuffixIsPositional",
                        {"--helpme", "dir", "x"},
                        "ERROR: invalid command line\n"},
        CommandLineCase{
            "HelpInOtherCaseIsPositional", {"--HELP"}, "ERROR: missing directory name\n"},
        CommandLineCase{
            "DashArgumentIsPositional", {"-3", "/b", "-x"}, "ERROR: invalid command line\n"},
        CommandLineCase{"VersionIsAPlayer", {"--version"}, "ERROR: missing directory name\n"},
        CommandLineCase{
            "ShortHelpIsAPlayer", {"-h", "mygame"}, "ERROR: can't open mygame/zem-h.db\n"}),
    caseName);

TEST(DirectoryPrefix, AppendsOneSlashOnlyWhenNoSeparatorEndsTheArgument) {
    // Empty must stay empty: a slash here would turn zem3.db into /zem3.db, a file in the root
    // directory.
    EXPECT_EQ(directoryPrefix(""), "");
    EXPECT_EQ(directoryPrefix("a"), "a/");
    EXPECT_EQ(directoryPrefix("a/"), "a/");
    EXPECT_EQ(directoryPrefix("a\\"), "a\\");
    // On Windows "d:" means the drive's current directory and "d:/" its root, so an added slash
    // would name another place.
    EXPECT_EQ(directoryPrefix("d:"), "d:");
    // Separators already typed are kept, not collapsed into one.
    EXPECT_EQ(directoryPrefix("a//"), "a//");
}

}  // namespace
