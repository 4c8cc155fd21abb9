// How a player spells the game directory on the command line, and that the built tool receives
// every argument exactly as typed. On Windows: backslashes, a parent directory, a drive alone,
// drive and forward slashes, and a database that another program holds open.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/file_bytes.h"
#include "support/run_tool.h"
#include "support/scratch_directory.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

struct ArgumentCase {
    const char* name;
    std::string player;
    std::string directory;
    std::string databaseName;  // as the error message names it
};

class ArgumentPassing : public testing::TestWithParam<ArgumentCase> {};

// No such directory exists, so the run stops at the database and names it: each argument
// reached the tool whole, with every blank, backslash and quote in place.
TEST_P(ArgumentPassing, EachArgumentReachesTheToolVerbatim) {
    ScratchDirectory working;
    const ToolResult result =
        runTool({GetParam().player, GetParam().directory}, working.path().string());
    EXPECT_EQ(result.output, "ERROR: can't open " + GetParam().databaseName + "\n");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errorOutput, "");
}

INSTANTIATE_TEST_SUITE_P(
    Quoting, ArgumentPassing,
    testing::Values(
        ArgumentCase{"BothEmpty", "", "", "zem.db"},
        ArgumentCase{"BlankAndTrailingBackslash", "3", "my games\\", "my games\\zem3.db"},
        ArgumentCase{"TwoTrailingBackslashes", "3", "games\\\\", "games\\\\zem3.db"},
        ArgumentCase{"BackslashesInside", "3", "a\\\\b c\\d", "a\\\\b c\\d/zem3.db"},
        ArgumentCase{"Quotes", "say \"hi\"", "d", "d/zemsay \"hi\".db"},
        ArgumentCase{"BackslashBeforeQuote", "3", "x\\\"y", "x\\\"y/zem3.db"},
        ArgumentCase{"TabAndDoubleBlank", "3", "tab\there  two", "tab\there  two/zem3.db"}),
    caseName);

// How the directory argument becomes the prefix of the file names: a separator or a drive's
// colon at its end is kept as it is, anything else gets a slash.
INSTANTIATE_TEST_SUITE_P(
    Separators, ArgumentPassing,
    testing::Values(ArgumentCase{"Plain", "3", "games", "games/zem3.db"},
                    ArgumentCase{"Slash", "3", "games/", "games/zem3.db"},
                    ArgumentCase{"Backslash", "3", "games\\", "games\\zem3.db"},
                    ArgumentCase{"BackslashInside", "3", "c:\\games", "c:\\games/zem3.db"},
                    ArgumentCase{"DriveColon", "3", "C:", "C:zem3.db"},
                    ArgumentCase{"Empty", "3", "", "zem3.db"},
                    ArgumentCase{"EmptyPlayer", "", "games", "games/zem.db"},
                    ArgumentCase{"PlayerIsNoNumber", "a b", "g", "g/zema b.db"}),
    caseName);

#ifdef _WIN32

const Timestamp turn = makeTimestamp("05-04-2026 spelling");
const Bytes database =
    databaseBytes({turnRecordBytes(turn, {chunkBytes("DATA", 1, ByteWriter().text("kept"))})});
// Minefield 501 of race 3 at (10, 20) with 100 units; race 3 is coloured 3.
const Bytes utility = concat({timestampRecord(turn), minefieldRecord(501, 10, 20, 3, 100)});
const std::string profileFile = "[Profiles]\r\nPROFILE OWN,3\r\n";
const std::string raceColorFile = "RACECOLOR3=OWN\r\n";
const Bytes rewritten = databaseBytes(
    {turnRecordBytes(turn, {chunkBytes("DATA", 1, ByteWriter().text("kept")),
                            chunkBytes("MARK", 1, markerBytes(0x0307, 10, 20, 0, 4711, 10))})});
const std::vector<std::string> gameFiles = {"util3.dat", "zem.ini", "zem3.db", "zemclr3.ini"};

// What a run on the game directory prints, with `prefix` before every file name.
std::string runOutput(const std::string& prefix) {
    return "Loading " + prefix + "zem3.db...\n\tTurn " + std::string(turn.begin(), turn.end()) +
           "\n\tTotal " + std::to_string(database.size()) + " bytes read\nLoading " + prefix +
           "util3.dat...\n\t1 minefield records, 1 high id, thereof 1 unique\nLoading " + prefix +
           "zem.ini...\nLoading " + prefix +
           "zemclr3.ini...\nCreating new markers...\n\tTotal 1 markers\nWriting " + prefix +
           "zem3.db...\n";
}

// A scratch directory with the game in games\ and an empty sibling other\.
class WindowsGame : public testing::Test {
  protected:
    WindowsGame() {
        std::filesystem::create_directory(scratch.path() / "games");
        std::filesystem::create_directory(scratch.path() / "other");
        scratch.write("games/zem3.db", database);
        scratch.write("games/util3.dat", utility);
        scratch.write("games/zem.ini", profileFile);
        scratch.write("games/zemclr3.ini", raceColorFile);
    }

    std::string in(const std::string& subdirectory) const {
        return (scratch.path() / subdirectory).string();
    }
    std::string root() const { return scratch.path().string(); }
    std::string drive() const { return scratch.path().root_name().string(); }
    std::vector<std::string> gameEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(scratch.path() / "games")) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    ScratchDirectory scratch;
};

TEST_F(WindowsGame, EverySpellingOfTheDirectoryRewritesTheSameDatabase) {
    struct Spelling {
        std::string workingDirectory;
        std::string argument;
        std::string prefix;
    };
    const std::vector<Spelling> spellings = {
        {in(""), "games\\", "games\\"},
        {in(""), "games", "games/"},
        {in("other"), "..\\games", "..\\games/"},
        {in("other"), "..\\games\\", "..\\games\\"},
        {in("other"), root() + "\\games\\", root() + "\\games\\"},
        {in("other"), scratch.path().generic_string() + "/games",
         scratch.path().generic_string() + "/games/"},
        // A drive alone is that drive's current directory, here the game directory.
        {in("games"), drive(), drive()},
    };
    for (const Spelling& spelling : spellings) {
        SCOPED_TRACE("directory argument " + spelling.argument + " from " +
                     spelling.workingDirectory);
        scratch.write("games/zem3.db", database);
        const ToolResult result = runTool({"3", spelling.argument}, spelling.workingDirectory);
        EXPECT_EQ(result.output, runOutput(spelling.prefix));
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.errorOutput, "");
        EXPECT_TRUE(scratch.read("games/zem3.db") == rewritten);
        EXPECT_EQ(gameEntries(), gameFiles);
    }
}

// An empty directory argument names the files in the current directory, here the test's own,
// which lies on the drive of the temporary files (C: under Wine, while the tool is on Z:).
TEST_F(WindowsGame, EmptyDirectoryIsTheCurrentDirectoryInheritedFromTheTest) {
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(scratch.path() / "games");
    const ToolResult result = runTool({"3", ""});
    std::filesystem::current_path(saved);
    EXPECT_EQ(result.output, runOutput(""));
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(scratch.read("games/zem3.db") == rewritten);
}

// Another program has the database open and does not let it be replaced: the save fails as a
// write error, and the old database stays whole with no temporary file beside it.
TEST_F(WindowsGame, DatabaseHeldOpenByAnotherProgramIsAWriteErrorAndStaysWhole) {
    HANDLE holder = CreateFileA(scratch.file("games/zem3.db").c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const ToolResult held = runTool({"3", "games\\"}, in(""));
    CloseHandle(holder);
    EXPECT_EQ(held.output, runOutput("games\\") + "ERROR: write error\n");
    EXPECT_EQ(held.exitStatus, 1);
    EXPECT_TRUE(scratch.read("games/zem3.db") == database) << "the old database changed";
    EXPECT_EQ(gameEntries(), gameFiles);

    const ToolResult released = runTool({"3", "games\\"}, in(""));
    EXPECT_EQ(released.exitStatus, 0) << released.output;
    EXPECT_TRUE(scratch.read("games/zem3.db") == rewritten);
}

#endif

}  // namespace
