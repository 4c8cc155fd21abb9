// Profile lines of zem.ini, one line at a time through loadProfileFile: what each line stores
// in profileTable, or that it stores nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "config/configuration.h"
#include "platform/platform.h"
#include "support/case_name.h"
#include "support/in_process.h"
#include "support/output_capture.h"
#include "support/scratch_directory.h"

namespace {

using ProfileTable = std::map<std::string, std::int32_t>;

constexpr std::int32_t int32Max = 2147483647;
// The literal 2147483648 does not fit a 32-bit int, so negating it would happen in a wider type;
// subtracting 1 from -2147483647 stays within int at each step.
constexpr std::int32_t int32Min = -2147483647 - 1;

struct ProfileLineCase {
    const char* name;
    // Without a line end: the test appends the "\n" itself.
    std::string line;
    ProfileTable stored;  // empty: the line stores nothing
};

// profileTable outlives a single test, so the state is reset on both sides of each case; an entry
// left behind by one row would break the next row's comparison of the whole table.
class ProfileLine : public testing::TestWithParam<ProfileLineCase> {
  protected:
    ProfileLine() { resetProgramState(); }
    ~ProfileLine() override { resetProgramState(); }
    ScratchDirectory game;
};

TEST_P(ProfileLine, StoresThisEntry) {
    game.write("zem.ini", GetParam().line + "\n");
    // standardOutputOf hands back the printed text, so the loader's own result leaves the lambda
    // through this variable.
    bool found = false;
    const std::string output = standardOutputOf(
        [&] { found = loadProfileFile(systemInputFiles(), game.file("zem.ini")); });
    // The result tells that the file was there, not that its line was accepted: rows such as
    // "PROFILE OWN 3", which store nothing, expect true as well.
    EXPECT_TRUE(found);
    // Compared whole, so a rejected line must be skipped silently, without a warning of its own.
    EXPECT_EQ(output, "Loading " + game.file("zem.ini") + "...\n");
    // Comparing the complete map catches a surplus entry as well as a missing or wrong one.
    EXPECT_EQ(profileTable, GetParam().stored);
}

// The keyword is matched as a prefix, then a run of tabs, spaces and equals signs is skipped. The
// name reaches to the first comma and the value starts behind the last one, so "PROFILE OWN,1,2,3"
// gives OWN = 3 and "PROFILES OWN,3" gives "S OWN" = 3. Numbers are clamped, not wrapped:
// 4294967299 is 2^32 + 3, and a wrapped result would be 3 instead of int32Max. gtest needs the
// names from caseName to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Lines, ProfileLine,
    testing::Values(
        ProfileLineCase{"Plain", "PROFILE OWN,3", {{"OWN", 3}}},
        ProfileLineCase{"NameDirectlyBehindKeyword", "PROFILEOWN,3", {{"OWN", 3}}},
        ProfileLineCase{"EqualsBetweenSpaces", "PROFILE = OWN,3", {{"OWN", 3}}},
        ProfileLineCase{"RunOfTabsSpacesAndEquals", "PROFILE\t= =\t==OWN,3", {{"OWN", 3}}},
        ProfileLineCase{"EqualsAfterTheNameBelongsToIt", "PROFILE OWN=,3", {{"OWN=", 3}}},
        ProfileLineCase{"ValueAfterTheLastComma", "PROFILE OWN,1,2,3", {{"OWN", 3}}},
        ProfileLineCase{"EmptyValueAfterTheLastComma", "PROFILE OWN,1,2,", {{"OWN", 0}}},
        ProfileLineCase{"NameWithTrailingSpace", "PROFILE OWN ,3", {{"OWN ", 3}}},
        ProfileLineCase{"NameWithInnerSpace", "PROFILE my own,3", {{"MY OWN", 3}}},
        ProfileLineCase{"VerticalTabIsNoSeparator", "PROFILE\vOWN,3", {{"\vOWN", 3}}},
        ProfileLineCase{"EmptyValue", "PROFILE OWN,", {{"OWN", 0}}},
        ProfileLineCase{"ValueWithoutNumber", "PROFILE OWN,RED", {{"OWN", 0}}},
        ProfileLineCase{"ValueWithTrailingText", "PROFILE OWN,12 RED", {{"OWN", 12}}},
        ProfileLineCase{"ValueWithLeadingWhiteSpace", "PROFILE OWN, \t\v7", {{"OWN", 7}}},
        ProfileLineCase{
            "ValueWithLeadingZeros", "PROFILE OWN,0000000000000000000042", {{"OWN", 42}}},
        ProfileLineCase{"NoComma", "PROFILE OWN 3", {}},
        ProfileLineCase{"KeywordAlone", "PROFILE", {}},
        ProfileLineCase{"KeywordAndSeparatorsOnly", "PROFILE = ", {}},
        ProfileLineCase{"LeadingCommaGivesTheEmptyName", "PROFILE ,5", {{"", 5}}},
        ProfileLineCase{"CommaDirectlyBehindKeyword", "PROFILE,5", {{"", 5}}},
        ProfileLineCase{"LowerCase", "profile own,3", {{"OWN", 3}}},
        ProfileLineCase{"MixedCase", "ProFile Own,3", {{"OWN", 3}}},
        ProfileLineCase{"LeadingWhiteSpace", " \t\v\fPROFILE OWN,3", {{"OWN", 3}}},
        ProfileLineCase{"LongerKeywordLendsItsLetters", "PROFILES OWN,3", {{"S OWN", 3}}},
        ProfileLineCase{"ShorterKeyword", "PROFIL OWN,3", {}},
        ProfileLineCase{"KeywordNotAtTheStart", "X PROFILE OWN,3", {}},
        ProfileLineCase{"CommentedOut", ";PROFILE OWN,3", {}},
        ProfileLineCase{"RaceColorLine", "RACECOLOR1=OWN", {}},
        ProfileLineCase{"Int32Max", "PROFILE OWN,2147483647", {{"OWN", int32Max}}},
        ProfileLineCase{"JustAboveInt32Max", "PROFILE OWN,2147483648", {{"OWN", int32Max}}},
        ProfileLineCase{
            "FarAboveInt32Max", "PROFILE OWN,99999999999999999999999", {{"OWN", int32Max}}},
        ProfileLineCase{"AboveUint32Max", "PROFILE OWN,4294967299", {{"OWN", int32Max}}},
        ProfileLineCase{"Int32Min", "PROFILE OWN,-2147483648", {{"OWN", int32Min}}},
        ProfileLineCase{"JustBelowInt32Min", "PROFILE OWN,-2147483649", {{"OWN", int32Min}}},
        ProfileLineCase{
            "FarBelowInt32Min", "PROFILE OWN,-99999999999999999999999", {{"OWN", int32Min}}},
        ProfileLineCase{"PlusSign", "PROFILE OWN,+5", {{"OWN", 5}}},
        ProfileLineCase{"MinusSign", "PROFILE OWN,-5", {{"OWN", -5}}},
        ProfileLineCase{"MinusZero", "PROFILE OWN,-0", {{"OWN", 0}}},
        ProfileLineCase{"SignAlone", "PROFILE OWN,-", {{"OWN", 0}}},
        ProfileLineCase{"TwoSigns", "PROFILE OWN,+-5", {{"OWN", 0}}},
        ProfileLineCase{"SpaceBehindTheSign", "PROFILE OWN,- 5", {{"OWN", 0}}}),
    caseName);

// Names are stored in upper case, so "profile own,7" meets the key that "PROFILE OWN,3" created
// and replaces 3 by 7, while ENEMY keeps its 5. The section heading and the blank line add
// nothing.
TEST(ProfileLines, LastLineForANameWinsAndOthersStay) {
    resetProgramState();
    ScratchDirectory game;
    game.write("zem.ini",
               "[Colours]\n"
               "PROFILE OWN,3\n"
               "PROFILE ENEMY,5\n"
               "\n"
               "profile own,7\n"
               "PROFILE OWN\n");  // no comma: does not touch OWN
    // The returned text is dropped; the capture only keeps the loader's message out of the test
    // log.
    standardOutputOf(
        [&] { EXPECT_TRUE(loadProfileFile(systemInputFiles(), game.file("zem.ini"))); });
    EXPECT_EQ(profileTable, (ProfileTable{{"ENEMY", 5}, {"OWN", 7}}));
    resetProgramState();
}

TEST(ProfileLines, MissingFileIsReportedAndPrintsNothing) {
    resetProgramState();
    // Left empty on purpose, so that zem.ini does not exist.
    ScratchDirectory game;
    // The "Loading" line belongs to a file that could be opened; for a missing one the false
    // result is the only report.
    EXPECT_EQ(standardOutputOf(
                  [&] { EXPECT_FALSE(loadProfileFile(systemInputFiles(), game.file("zem.ini"))); }),
              "");
    EXPECT_TRUE(profileTable.empty());
}

}  // namespace
