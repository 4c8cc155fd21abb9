// On Windows, folders and players named in any script: a game directory under a folder named in
// Japanese, Cyrillic, Greek or with an emoji, as the working directory or inside the directory
// argument, and a player text outside the ANSI code page, load and save as ASCII names do; the
// output, redirected into a file, holds the names in UTF-8 as typed, byte for byte what a run
// on ASCII names prints with the name put in; and a file missing in such a folder is named so
// in the "can't open" line.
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

struct NameCase {
    const char* name;
    const char* text;  // the name in UTF-8, put for every "@" below
    // The folder of the game files below the scratch directory, the working directory (empty:
    // the scratch directory), the directory argument ("{scratch}": the scratch directory's
    // path) and the player.
    const char* folder;
    const char* workingDirectory;
    const char* argument;
    const char* player;
    bool utilityMissing;
};

struct Prepared {
    std::string folder;
    std::string workingDirectory;
    std::string argument;
    std::string player;
};

// The row's game in `scratch`, with `text` for each "@".
Prepared prepare(const NameCase& row, const ScratchDirectory& scratch, const std::string& text) {
    const std::string root = scratch.path().string();
    const auto fill = [&](const char* pattern) { return replaced(pattern, "@", text); };
    Prepared prepared{
        root + "\\" + fill(row.folder),
        row.workingDirectory[0] == '\0' ? root : root + "\\" + fill(row.workingDirectory),
        replaced(fill(row.argument), "{scratch}", root), fill(row.player)};
    makeDirectories(prepared.folder);
    makeDirectories(prepared.workingDirectory);
    const std::string player = prepared.player;
    writeFileAt(prepared.folder + "\\zem" + player + ".db", databaseBefore());
    if (!row.utilityMissing) {
        writeFileAt(prepared.folder + "\\util" + player + ".dat", utilityFile());
    }
    writeFileAt(prepared.folder + "\\zem.ini", Bytes(profileFile.begin(), profileFile.end()));
    writeFileAt(prepared.folder + "\\zemclr" + player + ".ini",
                Bytes(raceColorFile.begin(), raceColorFile.end()));
    return prepared;
}

class UnicodeNames : public testing::TestWithParam<NameCase> {};

TEST_P(UnicodeNames, LoadAndSaveAsAsciiNamesDo) {
    const NameCase& row = GetParam();
    // The same run with an ASCII name in place of the text, for the output and the files.
    const std::string plainText = "plainname";
    ScratchDirectory plainScratch;
    const Prepared plain = prepare(row, plainScratch, plainText);
    const ToolResult expected = runTool({plain.player, plain.argument}, plain.workingDirectory);

    ScratchDirectory scratch;
    const Prepared named = prepare(row, scratch, row.text);
    const ToolResult result = runTool({named.player, named.argument}, named.workingDirectory);

    EXPECT_EQ(result.exitStatus, expected.exitStatus);
    EXPECT_EQ(result.exitStatus, row.utilityMissing ? 1 : 0) << result.output;
    EXPECT_EQ(result.output, replaced(replaced(expected.output, plainScratch.path().string(),
                                               scratch.path().string()),
                                      plainText, row.text));
    EXPECT_TRUE(readFileAt(named.folder + "\\zem" + named.player + ".db") ==
                (row.utilityMissing ? databaseBefore() : databaseAfter()));
    EXPECT_EQ(entriesAt(named.folder).size(), row.utilityMissing ? 3u : 4u);
    if (row.utilityMissing) {
        const std::string directory = named.argument + "/";
        EXPECT_EQ(lastLine(result.output),
                  "ERROR: can't open " + directory + "util" + named.player + ".dat");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UnicodeNames,
    testing::Values(
        NameCase{"JapaneseWorkingDirectory", "日本語Ж", "@/game", "@", "game", "3", false},
        NameCase{"GreekInTheDirectoryArgument", "κόσμε", "@/game", "", "@/game", "3", false},
        NameCase{"CyrillicInAFullDirectoryArgument", "Жёлтый", "@/game", "", "{scratch}/@/game",
                 "3", false},
        NameCase{"EmojiInTheDirectoryArgument", "ход 🎲", "@/game", "", "@/game", "3", false},
        NameCase{"GreekPlayerText", "Ωμέγα", "game", "", "game", "@", false},
        NameCase{"MissingFileInAJapaneseFolder", "日本語Ж", "@/game", "", "@/game", "3", true}),
    caseName);

}  // namespace

#endif
