// On Windows, a directory or player argument that is not valid UTF-16 (a lone half of a
// surrogate pair, which a program can put on another's command line) names no file: the run
// ends with "can't open" for the database, the name as the run shows it (the lone half written
// as a character of its own would be), and reads and writes nothing. The folder or the files
// whose names hold U+FFFD in that place, which a name turned into valid UTF-16 would have
// named, stay as they were.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/robustness_support.h"
#include "support/run_tool.h"
#include "support/wide_files_windows.h"

namespace {

using namespace robustness;

// U+D800 alone, as the program carries it, and the replacement character U+FFFD.
const std::string loneSurrogate = "\xED\xA0\x80";
const std::string replacement = "\xEF\xBF\xBD";

struct SurrogateCase {
    const char* name;
    // The directory argument and the player, with "@" for the lone half.
    const char* directory;
    const char* player;
};

class UnpairedSurrogate : public testing::TestWithParam<SurrogateCase> {};

TEST_P(UnpairedSurrogate, NamesNoFileAndLeavesTheReplacedNameAlone) {
    const SurrogateCase& row = GetParam();
    ScratchDirectory scratch;
    const std::string directory = replaced(row.directory, "@", loneSurrogate);
    const std::string player = replaced(row.player, "@", loneSurrogate);
    // The game that the argument would name with U+FFFD in the lone half's place.
    const std::string folder =
        scratch.path().string() + "\\" + replaced(row.directory, "@", replacement);
    const std::string otherPlayer = replaced(row.player, "@", replacement);
    makeDirectories(folder);
    writeFileAt(folder + "\\zem" + otherPlayer + ".db", databaseBefore());
    writeFileAt(folder + "\\util" + otherPlayer + ".dat", utilityFile());
    writeFileAt(folder + "\\zem.ini", Bytes(profileFile.begin(), profileFile.end()));
    writeFileAt(folder + "\\zemclr" + otherPlayer + ".ini",
                Bytes(raceColorFile.begin(), raceColorFile.end()));
    const std::vector<std::string> before = entriesAt(folder);

    const ToolResult result = runTool({player, directory}, scratch.path().string());

    EXPECT_EQ(result.exitStatus, 1) << result.output;
    EXPECT_EQ(lastLine(result.output), "ERROR: can't open " + directory + "/zem" + player + ".db");
    EXPECT_TRUE(readFileAt(folder + "\\zem" + otherPlayer + ".db") == databaseBefore())
        << "the run replaced the database of another name";
    EXPECT_EQ(entriesAt(folder), before);
    EXPECT_EQ(entriesAt(scratch.path().string()).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Arguments, UnpairedSurrogate,
                         testing::Values(SurrogateCase{"InTheDirectory", "sur@x", "3"},
                                         SurrogateCase{"InThePlayer", "game", "3@"}),
                         caseName);

}  // namespace

#endif
