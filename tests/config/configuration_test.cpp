// loadConfiguration: where the two files are looked for and which one is read, the progress
// and warning lines, the built-in profiles, and how the files are read as DOS text.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/program_state.h"
#include "base/timestamp.h"
#include "config/configuration.h"
#include "platform/platform.h"
#include "support/case_name.h"
#include "support/file_bytes.h"
#include "support/in_process.h"
#include "support/output_capture.h"
#include "support/run_tool.h"
#include "support/scratch_directory.h"

namespace {

using ProfileTable = std::map<std::string, std::int32_t>;
using RaceTable = std::array<std::int32_t, 11>;
using Files = std::vector<std::pair<std::string, std::string>>;

// Takes 1-based race numbers and stores each value at index race - 1, so {{2, 8}} sets the second
// element to 8. Races not listed stay 0, the value the loader leaves for a race without a known
// profile. A race outside 1 to 11 makes at() throw instead of writing past the array.
RaceTable raceTable(const std::vector<std::pair<int, std::int32_t>>& entries) {
    RaceTable table{};
    for (const auto& [race, value] : entries) {
        table.at(static_cast<std::size_t>(race - 1)) = value;
    }
    return table;
}

const ProfileTable builtInProfiles{{"ALLY", 3}, {"ENEMY", 5}, {"OWN", 3}};
const std::string warning = "warning: ZEM.INI not found, assuming defaults\n";

// Makes `directory` the current directory for its lifetime.
class CurrentDirectory {
  public:
    // The old path is read in the initializer, before the body changes it; the other way round the
    // destructor would return to the wrong place.
    explicit CurrentDirectory(const std::filesystem::path& directory)
        : saved(std::filesystem::current_path()) {
        std::filesystem::current_path(directory);
    }
    ~CurrentDirectory() { std::filesystem::current_path(saved); }
    // A copy would go back to the saved directory when it is destroyed, while the original still
    // counts on its own.
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

  private:
    std::filesystem::path saved;
};

// A game directory and a current directory, both scratch; player 7.
class ConfigurationFixture {
  protected:
    // The loader keeps its inputs and results in program-wide variables, so they are reset before
    // and after each test; otherwise profiles of one case could show up in the next.
    ConfigurationFixture() { resetProgramState(); }
    ~ConfigurationFixture() { resetProgramState(); }

    // Runs loadConfiguration with `prefix` as gameDirectory; returns what was printed.
    std::string loadWith(const std::string& prefix) {
        // The prefix is put directly before the file names, so it has to end with a slash unless
        // it is empty.
        gameDirectory = prefix;
        playerId = "7";
        // Choosing and loading both run inside the capture, so the returned text holds the warning
        // and the progress lines in the order they were printed. The lambda captures nothing,
        // since directory and player come from the variables set above.
        return standardOutputOf([] {
            InputFiles& files = systemInputFiles();
            loadConfiguration(files, chooseConfigurationFiles(files));
        });
    }
    std::string load() { return loadWith(game.withSlash()); }

    ScratchDirectory game;
    ScratchDirectory current;
    // Must stay declared after current: it needs that directory's path when it is constructed,
    // and, being destroyed first, it leaves the directory before current itself is destroyed.
    CurrentDirectory inCurrent{current.path()};
};

// One arrangement of files in the two directories, with the printed text and both tables that must
// result. A race missing from the expected table is expected to be 0.
struct PlacesCase {
    const char* name;
    Files gameFiles;
    Files currentFiles;
    std::string output;  // "@" stands for the game directory with its slash
    ProfileTable profiles;
    RaceTable races;
};

// The fixture is no gtest class itself, so parameterized and plain tests can both inherit it next
// to their own gtest base.
class ConfigurationPlaces : public testing::TestWithParam<PlacesCase>,
                            protected ConfigurationFixture {};

TEST_P(ConfigurationPlaces, ReadsTheFirstFileFound) {
    const PlacesCase& row = GetParam();
    for (const auto& [name, text] : row.gameFiles) {
        game.write(name, text);
    }
    for (const auto& [name, text] : row.currentFiles) {
        current.write(name, text);
    }
    // The scratch path is known only at run time, so each "@" of the row is replaced here.
    std::string expectedOutput;
    for (const char c : row.output) {
        expectedOutput += c == '@' ? game.withSlash() : std::string(1, c);
    }

    // This call fills the two tables, so it has to come before they are compared.
    EXPECT_EQ(load(), expectedOutput);
    EXPECT_EQ(profileTable, row.profiles);
    EXPECT_EQ(raceColorTable, row.races);
}

// The four texts differ in values and in race numbers, so the resulting tables tell which file was
// read. Profiles from the game directory with races from the current one give race 2 the value 2;
// the opposite mix gives race 1 the value 6.
const std::string gameProfiles = "PROFILE OWN,1\nPROFILE ENEMY,2\n";
const std::string currentProfiles = "PROFILE OWN,6\nPROFILE ENEMY,8\n";
const std::string gameRaces = "RACECOLOR1=OWN\n";
const std::string currentRaces = "RACECOLOR2=ENEMY\n";

// The game directory comes first, and each file is looked for on its own, so the two may come from
// different places. A profile file that is found but has no profile lines still counts: neither
// the current directory nor the built-in profiles step in, and every race stays 0. Only a missing
// profile file causes the warning; a missing race colour file is passed over silently. With the
// built-in profiles NEUTRAL is unknown, so race 4 stays 0 while races 1 to 3 get 3, 5 and 3.
INSTANTIATE_TEST_SUITE_P(
    Directories, ConfigurationPlaces,
    testing::Values(
        PlacesCase{"BothFilesInBothPlaces",
                   {{"zem.ini", gameProfiles}, {"zemclr7.ini", gameRaces}},
                   {{"zem.ini", currentProfiles}, {"zemclr7.ini", currentRaces}},
                   "Loading @zem.ini...\nLoading @zemclr7.ini...\n",
                   {{"ENEMY", 2}, {"OWN", 1}},
                   raceTable({{1, 1}})},
        PlacesCase{"BothFilesOnlyInTheCurrentDirectory",
                   {},
                   {{"zem.ini", currentProfiles}, {"zemclr7.ini", currentRaces}},
                   "Loading zem.ini...\nLoading zemclr7.ini...\n",
                   {{"ENEMY", 8}, {"OWN", 6}},
                   raceTable({{2, 8}})},
        PlacesCase{"ProfileFileHereRaceColorFileThere",
                   {{"zem.ini", gameProfiles}},
                   {{"zem.ini", currentProfiles}, {"zemclr7.ini", currentRaces}},
                   "Loading @zem.ini...\nLoading zemclr7.ini...\n",
                   {{"ENEMY", 2}, {"OWN", 1}},
                   raceTable({{2, 2}})},
        PlacesCase{"ProfileFileThereRaceColorFileHere",
                   {{"zemclr7.ini", gameRaces}},
                   {{"zem.ini", currentProfiles}, {"zemclr7.ini", currentRaces}},
                   "Loading zem.ini...\nLoading @zemclr7.ini...\n",
                   {{"ENEMY", 8}, {"OWN", 6}},
                   raceTable({{1, 6}})},
        PlacesCase{"NoFileAnywhere", {}, {}, warning, builtInProfiles, raceTable({})},
        PlacesCase{"RaceColorFileWithBuiltInProfiles",
                   {{"zemclr7.ini",
                     "RACECOLOR1=OWN\nRACECOLOR2=ENEMY\nRACECOLOR3=ALLY\nRACECOLOR4=NEUTRAL\n"}},
                   {},
                   warning + "Loading @zemclr7.ini...\n",
                   builtInProfiles,
                   raceTable({{1, 3}, {2, 5}, {3, 3}})},
        PlacesCase{"EmptyProfileFileCountsAsFound",
                   {{"zem.ini", ""}, {"zemclr7.ini", "RACECOLOR1=OWN\nRACECOLOR2=ENEMY\n"}},
                   {{"zem.ini", currentProfiles}},
                   "Loading @zem.ini...\nLoading @zemclr7.ini...\n",
                   {},
                   raceTable({})},
        PlacesCase{"ProfileFileWithoutProfileLines",
                   {{"zem.ini", "[ZEM]\nCOLOR=3\nOWN,3\n"}, {"zemclr7.ini", "RACECOLOR1=OWN\n"}},
                   {},
                   "Loading @zem.ini...\nLoading @zemclr7.ini...\n",
                   {},
                   raceTable({})},
        PlacesCase{"OtherPlayersRaceColorFiles",
                   {{"zem.ini", gameProfiles},
                    {"zemclr3.ini", gameRaces},
                    {"zemclr77.ini", gameRaces},
                    {"zemclr.ini", gameRaces}},
                   {{"zemclr.ini", gameRaces}},
                   "Loading @zem.ini...\n",
                   {{"ENEMY", 2}, {"OWN", 1}},
                   raceTable({})}),
    caseName);

class ConfigurationDefaults : public testing::Test, protected ConfigurationFixture {};

// Checks the colour as callers get it, not the raw table: entries that stay 0 there come out of
// raceColor as 4. This holds for races with an unknown name and for races 6 to 11, which the file
// does not mention.
TEST_F(ConfigurationDefaults, EmptyProfileFileLeavesEveryRaceAtColour4) {
    game.write("zem.ini", "");
    game.write("zemclr7.ini",
               "RACECOLOR1=OWN\nRACECOLOR2=ENEMY\nRACECOLOR3=ALLY\nRACECOLOR4=\nRACECOLOR5=X\n");
    EXPECT_EQ(load(), "Loading " + game.file("zem.ini") + "...\nLoading " +
                          game.file("zemclr7.ini") + "...\n");
    for (std::int32_t race = 1; race <= 11; ++race) {
        EXPECT_EQ(raceColor(race), 4) << "race " << race;
    }
}

// Without a prefix both places to look have the same bare name, so a file must not be announced or
// loaded twice.
TEST_F(ConfigurationDefaults, EmptyGameDirectoryReadsTheBareNamesOnce) {
    current.write("zem.ini", currentProfiles);
    current.write("zemclr7.ini", currentRaces);
    EXPECT_EQ(loadWith(""), "Loading zem.ini...\nLoading zemclr7.ini...\n");
    EXPECT_EQ(profileTable, (ProfileTable{{"ENEMY", 8}, {"OWN", 6}}));
    EXPECT_EQ(raceColorTable, raceTable({{2, 8}}));
}

TEST_F(ConfigurationDefaults, EmptyGameDirectoryWithoutFilesWarnsOnce) {
    EXPECT_EQ(loadWith(""), warning);
    EXPECT_EQ(profileTable, builtInProfiles);
    EXPECT_EQ(raceColorTable, RaceTable{});
}

// The tool from a working directory that holds the two files, for a game directory that does
// not: the progress lines name the bare files. The run then stops at the unknown turn.
TEST(ConfigurationRun, FilesInTheWorkingDirectoryAreNamedBare) {
    ScratchDirectory game;
    ScratchDirectory working;
    const Timestamp turn = makeTimestamp("turn in database");
    const Bytes database = databaseBytes({turnRecordBytes(turn, {})});
    game.write("zem3.db", database);
    // The utility file names a turn that the database lacks. That is noticed only after the
    // configuration is loaded, so the output still contains the progress lines under test.
    game.write("util3.dat", timestampRecord(makeTimestamp("another turn")));
    working.write("zem.ini", currentProfiles);
    // The run is for player 3, hence zemclr3.ini here and not the fixture's zemclr7.ini.
    working.write("zemclr3.ini", currentRaces);

    const ToolResult result = runTool({"3", game.path().string()}, working.path().string());

    // The whole output is compared, which also fixes the order: database, utility file, profiles,
    // race colours, then the error.
    EXPECT_EQ(result.output,
              "Loading " + game.file("zem3.db") + "...\n\tTurn " +
                  std::string(turn.begin(), turn.end()) + "\n\tTotal " +
                  std::to_string(database.size()) + " bytes read\nLoading " +
                  game.file("util3.dat") +
                  "...\n\t0 minefield records, 0 high id, thereof 0 unique\n"
                  "Loading zem.ini...\nLoading zemclr3.ini...\n"
                  "ERROR: current turn not in ZEM database. Remember unpack + zem/b first\n");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(game.read("zem3.db") == database);
}

// The contents of both files and the tables they must give. The race text names profiles from the
// profile text, so a name read differently in the two files shows as a 0.
struct TextCase {
    const char* name;
    std::string profileText;
    std::string raceText;
    ProfileTable profiles;
    RaceTable races;
};

class ConfigurationText : public testing::TestWithParam<TextCase>,
                          protected ConfigurationFixture {};

// Carriage returns are dropped wherever they stand and end no line: "PROFILE OWN,3\rPROFILE
// ENEMY,5\r" becomes one line, whose name ends at the first comma and whose value follows the
// last, giving OWN 5. Byte 0x1A ends the file even inside a line, and what came before it still
// counts: "PROFILE OWN,35" followed by 0x1A and "7" gives 35, and "RACECOLOR2=ENE" cut off before
// "MY" finds the profile ENE.
TEST_P(ConfigurationText, IsReadAsDosText) {
    game.write("zem.ini", GetParam().profileText);
    game.write("zemclr7.ini", GetParam().raceText);
    EXPECT_EQ(load(), "Loading " + game.file("zem.ini") + "...\nLoading " +
                          game.file("zemclr7.ini") + "...\n");
    EXPECT_EQ(profileTable, GetParam().profiles);
    EXPECT_EQ(raceColorTable, GetParam().races);
}

// Long enough that a reader with a fixed line length would cut the name, and the lookup by the
// full name would fail.
const std::string longName(100000, 'N');

// Only ASCII letters change case: own\xE9 is stored as OWN\xE9, while \xE4 and \xC4 stay different
// names. Bytes 0xA0 and 0x85 are not trimmed as blanks, so a line beginning with one is not
// recognized. Two literals need care: "\x1A" and "7" are written apart because the hex escape
// would swallow the digit, and texts with a zero byte pass their length (14 and 28), since the
// string would otherwise end at that byte.
INSTANTIATE_TEST_SUITE_P(
    Files, ConfigurationText,
    testing::Values(
        TextCase{"LineFeeds", "PROFILE OWN,3\nPROFILE ENEMY,5\n",
                 "RACECOLOR1=OWN\nRACECOLOR2=ENEMY\n", ProfileTable{{"ENEMY", 5}, {"OWN", 3}},
                 raceTable({{1, 3}, {2, 5}})},
        TextCase{"CarriageReturnsAndLineFeeds", "PROFILE OWN,3\r\nPROFILE ENEMY,5\r\n",
                 "RACECOLOR1=OWN\r\nRACECOLOR2=ENEMY\r\n", ProfileTable{{"ENEMY", 5}, {"OWN", 3}},
                 raceTable({{1, 3}, {2, 5}})},
        TextCase{"CarriageReturnInsideALineIsDropped", "PROFILE O\rWN,3\r\r\n",
                 "RACECOLOR1=O\rW\rN\n", ProfileTable{{"OWN", 3}}, raceTable({{1, 3}})},
        TextCase{"CarriageReturnEndsNoLine", "PROFILE OWN,3\rPROFILE ENEMY,5\r",
                 "RACECOLOR1=OWN\rRACECOLOR2=ENEMY\r", ProfileTable{{"OWN", 5}},
                 raceTable({{1, 0}})},
        TextCase{"LastLineWithoutLineFeed", "PROFILE OWN,3\nPROFILE ENEMY,5",
                 "RACECOLOR1=OWN\nRACECOLOR2=ENEMY", ProfileTable{{"ENEMY", 5}, {"OWN", 3}},
                 raceTable({{1, 3}, {2, 5}})},
        TextCase{"EmptyLinesBetween", "\n\n\nPROFILE OWN,3\n\n\n", "\n\r\n\nRACECOLOR1=OWN\n\n",
                 ProfileTable{{"OWN", 3}}, raceTable({{1, 3}})},
        TextCase{"EndOfFileByteBetweenLines", "PROFILE OWN,3\n\x1APROFILE ENEMY,5\n",
                 "RACECOLOR1=OWN\x1A\nRACECOLOR2=OWN\n", ProfileTable{{"OWN", 3}},
                 raceTable({{1, 3}})},
        TextCase{"EndOfFileByteInsideALine",
                 "PROFILE ENE,8\nPROFILE OWN,35\x1A"
                 "7\nPROFILE ENEMY,5\n",
                 "RACECOLOR2=ENE\x1AMY\nRACECOLOR3=ENE\n", ProfileTable{{"ENE", 8}, {"OWN", 35}},
                 raceTable({{2, 8}})},
        TextCase{
            "EndOfFileByteFirst", "\x1APROFILE OWN,3\n", "RACECOLOR1=OWN\n", {}, raceTable({})},
        TextCase{"HighBytesAreNoLetters", "PROFILE \xE4\xF6\xFC,3\nPROFILE own\xE9,5\n",
                 "RACECOLOR1=\xE4\xF6\xFC\nRACECOLOR2=OWN\xE9\nRACECOLOR3=\xC4\xD6\xDC\n",
                 ProfileTable{{"\xE4\xF6\xFC", 3}, {"OWN\xE9", 5}}, raceTable({{1, 3}, {2, 5}})},
        TextCase{"HighBytesAreNoWhiteSpace", "PROFILE \xA0OWN\xA0,3\n\xA0PROFILE ENEMY,5\n",
                 "RACECOLOR1=\xA0OWN\xA0\n\x85RACECOLOR2=\xA0OWN\xA0\nRACECOLOR3=OWN\n",
                 ProfileTable{{"\xA0OWN\xA0", 3}}, raceTable({{1, 3}})},
        TextCase{"ZeroByteInsideAName", std::string("PROFILE A\0B,3\n", 14),
                 std::string("RACECOLOR1=A\0B\nRACECOLOR2=A\n", 28),
                 ProfileTable{{std::string("A\0B", 3), 3}}, raceTable({{1, 3}})},
        TextCase{"VeryLongLine", "PROFILE " + longName + ",3\n", "RACECOLOR4=" + longName + "\n",
                 ProfileTable{{longName, 3}}, raceTable({{4, 3}})}),
    caseName);

// The same lines, once with line feeds and once with carriage returns and line feeds.
TEST(ConfigurationLineEnds, CrLfGivesTheSameTablesAsLf) {
    // One text serves as both files, so each reader must skip the other's lines. Leading blanks
    // and letter case do not matter, but a name keeps everything up to the first comma: "profile
    // own = own,3" is stored as "OWN = OWN" and "ALLY " keeps its blank. RACECOLOR1=OWN and
    // RACECOLOR4=ALLY therefore find no profile and stay 0, while "racecolor 2 = enemy" gets 5,
    // the last number of "ENEMY,1,5".
    const std::string lines =
        "[profiles]\n"
        "  profile own = own,3\n"
        "PROFILE ENEMY,1,5\n"
        "PROFILE ,9\n"
        "PROFILE ALLY ,2\n"
        "RACECOLOR1=OWN\n"
        "\t\n"
        "racecolor 2 = enemy\n"
        "RACECOLOR3=\n"
        "RACECOLOR4=ALLY\n"
        "RACECOLOR11=OWN";
    // The last line has no line end in either variant, so that case is compared as well.
    std::string crLfLines;
    for (const char c : lines) {
        crLfLines += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }

    std::vector<std::pair<ProfileTable, RaceTable>> results;
    for (const std::string& text : {lines, crLfLines}) {
        // Without this reset the second pass could match merely because the tables of the first
        // were still there.
        resetProgramState();
        ScratchDirectory game;
        game.write("zem.ini", text);
        game.write("zemclr7.ini", text);
        gameDirectory = game.withSlash();
        playerId = "7";
        // The returned text is ignored; the capture only keeps the progress lines out of the
        // test's own output.
        standardOutputOf([] {
            InputFiles& files = systemInputFiles();
            loadConfiguration(files, chooseConfigurationFiles(files));
        });
        // Stores copies, because the next pass resets and refills the same two tables.
        results.emplace_back(profileTable, raceColorTable);
    }
    // This test does not use the fixture, so it has to clean up the program state itself.
    resetProgramState();

    // The first result is checked against fixed tables before the two are compared; equality alone
    // would also hold if both variants were read wrongly in the same way.
    EXPECT_EQ(results[0].first,
              (ProfileTable{{"", 9}, {"ALLY ", 2}, {"ENEMY", 5}, {"OWN = OWN", 3}}));
    EXPECT_EQ(results[0].second, raceTable({{2, 5}, {3, 9}}));
    EXPECT_EQ(results[1], results[0]);
}

}  // namespace
