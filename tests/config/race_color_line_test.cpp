// Race-colour lines of zemclr<player>.ini through the two loaders: a set of profile lines, then
// race-colour lines, and what raceColorTable holds afterwards. Also raceColor's lookup.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "config/configuration.h"
#include "platform/platform.h"
#include "support/case_name.h"
#include "support/in_process.h"
#include "support/output_capture.h"
#include "support/scratch_directory.h"

namespace {

using RaceTable = std::array<std::int32_t, 11>;

// A race table with these (race, value) entries and 0 everywhere else.
RaceTable raceTable(const std::vector<std::pair<int, std::int32_t>>& entries) {
    // The braces set all 11 entries to 0; without them the array's contents would be
    // indeterminate.
    RaceTable table{};
    for (const auto& [race, value] : entries) {
        // Races count from 1 and the array from 0, so {11, 5} lands at index 10. A mistyped race 0
        // turns into a huge index and race 12 into index 11; at() throws for both instead of
        // writing outside the table.
        table.at(static_cast<std::size_t>(race - 1)) = value;
    }
    return table;
}

// The values differ from each other and from 0, so a result shows which profile was found. The
// nameless profile with 9 makes a lookup of the empty name distinguishable from a failed lookup,
// which gives 0.
const std::string profiles =
    "PROFILE OWN,3\n"
    "PROFILE ENEMY,5\n"
    "PROFILE ,9\n"
    "PROFILE MINUS,-7\n";

// A second base for the plain and the parameterized fixtures alike, giving them the same reset and
// the same loading. The destructor is not virtual, but being protected it cannot be called by
// deleting through this base from outside.
class ConfigurationLoaders {
  protected:
    ConfigurationLoaders() { resetProgramState(); }
    ~ConfigurationLoaders() { resetProgramState(); }

    // Loads the two texts as zem.ini and zemclr7.ini; returns what was printed.
    std::string load(const std::string& profileText, const std::string& raceText) {
        game.write("zem.ini", profileText);
        game.write("zemclr7.ini", raceText);
        return standardOutputOf([this] {
            // Profiles must come first: a race-colour line looks its profile up while it is read
            // and stores the value, not the name. Loaded the other way round, the names would not
            // be known yet.
            EXPECT_TRUE(loadProfileFile(systemInputFiles(), game.file("zem.ini")));
            EXPECT_TRUE(loadRaceColorFile(systemInputFiles(), game.file("zemclr7.ini")));
        });
    }

    ScratchDirectory game;
};

struct RaceColorCase {
    const char* name;
    std::string profileText;
    std::string raceText;
    // The whole table, so a value stored for a neighbouring race fails the case too.
    RaceTable expected;
};

class RaceColorLine : public testing::TestWithParam<RaceColorCase>,
                      protected ConfigurationLoaders {};

TEST_P(RaceColorLine, StoresTheProfileValue) {
    const RaceColorCase& row = GetParam();
    // This call does the loading, so it has to stand before the check of raceColorTable. The exact
    // text also shows that unknown profiles and rejected lines are passed over without a message.
    EXPECT_EQ(
        load(row.profileText, row.raceText),
        "Loading " + game.file("zem.ini") + "...\nLoading " + game.file("zemclr7.ini") + "...\n");
    EXPECT_EQ(raceColorTable, row.expected);
}

// The two characters behind the keyword are read as the race, and the name is what follows the
// last space, tab or equals sign once trailing white space is gone. In "RACECOLOR 10 = ENEMY"
// those characters are " 1", so race 1 gets 5; in "RACECOLOR111=OWN" they are "11", so race 11
// gets 3. "MY OWN" is looked up as "OWN". Rows for unknown names first set the race to 3: only
// then does a final 0 prove that the second line was stored and not ignored.
INSTANTIATE_TEST_SUITE_P(
    Lines, RaceColorLine,
    testing::Values(
        RaceColorCase{"OneDigitThenEquals", profiles, "RACECOLOR1=OWN\n", raceTable({{1, 3}})},
        RaceColorCase{"LeadingZero", profiles, "RACECOLOR01=ENEMY\n", raceTable({{1, 5}})},
        RaceColorCase{"SpaceThenDigit", profiles, "RACECOLOR 7=OWN\n", raceTable({{7, 3}})},
        RaceColorCase{"PlusSign", profiles, "RACECOLOR+5=OWN\n", raceTable({{5, 3}})},
        RaceColorCase{"Race11", profiles, "RACECOLOR11=ENEMY\n", raceTable({{11, 5}})},
        RaceColorCase{"Race0", profiles, "RACECOLOR0=OWN\n", raceTable({})},
        RaceColorCase{"Race12", profiles, "RACECOLOR12=OWN\n", raceTable({})},
        RaceColorCase{"RaceMinus1", profiles, "RACECOLOR-1=OWN\n", raceTable({})},
        RaceColorCase{"EqualsBeforeTheDigit", profiles, "RACECOLOR=1=OWN\n", raceTable({})},
        RaceColorCase{"OnlyTwoDigitsAreRead", profiles, "RACECOLOR111=OWN\n", raceTable({{11, 3}})},
        RaceColorCase{"TwoSpacesBehindTheKeyword", profiles, "RACECOLOR  7=OWN\n", raceTable({})},
        RaceColorCase{"NoSeparatorAtAll", profiles, "RACECOLOR1OWN\n", raceTable({})},
        RaceColorCase{"SpacesAsSeparators", profiles, "RACECOLOR 1 OWN\n", raceTable({{1, 3}})},
        RaceColorCase{"TabAsSeparator", profiles, "RACECOLOR2\tENEMY\n", raceTable({{2, 5}})},
        RaceColorCase{"NameBehindTheLastSeparator", profiles, "RACECOLOR3=MY OWN\n",
                      raceTable({{3, 3}})},
        RaceColorCase{"TrailingWhiteSpaceIsTrimmedFirst", profiles, "RACECOLOR3=OWN \t\n",
                      raceTable({{3, 3}})},
        RaceColorCase{"UnknownNameStoresZero", profiles, "RACECOLOR4=OWN\nRACECOLOR4=GREEN\n",
                      raceTable({})},
        RaceColorCase{"EqualsAtTheEndNamesTheEmptyProfile", profiles, "RACECOLOR5=\n",
                      raceTable({{5, 9}})},
        RaceColorCase{"EmptyNameWithoutEmptyProfile", "PROFILE OWN,3\n",
                      "RACECOLOR5=OWN\nRACECOLOR5=\n", raceTable({})},
        RaceColorCase{"NegativeValue", profiles, "RACECOLOR6=MINUS\n", raceTable({{6, -7}})},
        RaceColorCase{"LowerCase", profiles, "racecolor8=own\n", raceTable({{8, 3}})},
        RaceColorCase{"MixedCase", "Profile Own,3\n", "RaceColor8=oWN\n", raceTable({{8, 3}})},
        RaceColorCase{"LeadingWhiteSpace", profiles, " \t RACECOLOR9=ENEMY\n", raceTable({{9, 5}})},
        RaceColorCase{"LastLineForARaceWins", profiles,
                      "RACECOLOR10=OWN\nRACECOLOR10=ENEMY\nRACECOLOR10=MINUS\n",
                      raceTable({{10, -7}})},
        RaceColorCase{"SpaceBeforeTwoDigitsLeavesOne", profiles, "RACECOLOR 10 = ENEMY\n",
                      raceTable({{1, 5}})},
        RaceColorCase{"ValueIsTakenWhenTheLineIsRead", profiles + "PROFILE OWN,6\n",
                      "RACECOLOR1=OWN\n", raceTable({{1, 6}})},
        RaceColorCase{"NameWithTrailingSpaceCannotBeReferredTo", "PROFILE OWN ,3\n",
                      "RACECOLOR1=OWN\n", raceTable({})},
        RaceColorCase{"NameWithInnerSpaceCannotBeReferredTo", "PROFILE MY OWN,3\n",
                      "RACECOLOR1=MY OWN\n", raceTable({})},
        RaceColorCase{"ShorterKeyword", profiles, "RACECOLO1=OWN\n", raceTable({})},
        RaceColorCase{"LongerKeyword", profiles, "RACECOLORS1=OWN\n", raceTable({})},
        RaceColorCase{"KeywordAlone", profiles, "RACECOLOR\n", raceTable({})},
        RaceColorCase{"SeveralRaces", profiles,
                      "; colours\nRACECOLOR1=OWN\n\nRACECOLOR2=ENEMY\nRACECOLOR11=\n",
                      raceTable({{1, 3}, {2, 5}, {11, 9}})},
        RaceColorCase{"EachLineOnlyInItsOwnFile", "PROFILE OWN,3\nRACECOLOR1=OWN\n",
                      "PROFILE OWN,7\nRACECOLOR2=OWN\n", raceTable({{2, 3}})}),
    caseName);

class RaceColorFile : public testing::Test, protected ConfigurationLoaders {};

TEST_F(RaceColorFile, MissingFileIsReportedAndPrintsNothing) {
    // Neither file is written here, so the loader meets an empty directory.
    EXPECT_EQ(standardOutputOf([this] {
                  EXPECT_FALSE(loadRaceColorFile(systemInputFiles(), game.file("zemclr7.ini")));
              }),
              "");
    // All zeros is the state after the reset, so the failed load has stored nothing.
    EXPECT_EQ(raceColorTable, RaceTable{});
}

struct LookupCase {
    std::int32_t race;
    // What raceColor returns, which is not always the stored value: a stored 0 comes back as 4.
    std::int32_t colour;
};

// gtest finds this function through the namespace of its argument, so it must stay beside
// LookupCase; without it a failure would print the struct as raw bytes.
void PrintTo(const LookupCase& c, std::ostream* out) {
    *out << "race " << c.race << ", colour " << c.colour;
}

class RaceColorLookup : public testing::TestWithParam<LookupCase>,
                        protected ConfigurationLoaders {};

TEST_P(RaceColorLookup, GivesTheConfiguredOrTheDefaultColour) {
    // One set of files serves all rows. Race 6 gets 0 from a known profile and race 7 gets 0
    // because NONE is unknown; the remaining races are never mentioned. The printed text is not
    // checked here.
    load(
        "PROFILE OWN,3\nPROFILE ENEMY,5\nPROFILE ZERO,0\nPROFILE MINUS,-7\n"
        "PROFILE HUGE,2147483647\n",
        "RACECOLOR1=OWN\nRACECOLOR11=ENEMY\nRACECOLOR6=ZERO\nRACECOLOR2=MINUS\n"
        "RACECOLOR10=HUGE\nRACECOLOR7=NONE\n");
    EXPECT_EQ(raceColor(GetParam().race), GetParam().colour);
}

// A stored 0 means "not configured", so races 6, 7 and 3 all give the default 4, while -7 is
// returned as it is. Races outside 1 to 11 give 4 too. The smallest int32 is among them because
// computing race - 1 before checking the range would overflow there.
INSTANTIATE_TEST_SUITE_P(Races, RaceColorLookup,
                         testing::Values(LookupCase{1, 3}, LookupCase{11, 5}, LookupCase{2, -7},
                                         LookupCase{10, 2147483647},
                                         LookupCase{6, 4},  // set from a profile value of 0
                                         LookupCase{7, 4},  // set from an unknown profile
                                         LookupCase{3, 4},  // never set
                                         LookupCase{0, 4}, LookupCase{12, 4}, LookupCase{-1, 4},
                                         LookupCase{-2147483647 - 1, 4}, LookupCase{2147483647, 4}),
                         [](const testing::TestParamInfo<LookupCase>& info) {
                             // A test name may not contain a minus sign, so negative races are
                             // spelled out: -1 becomes "Minus1".
                             const std::int32_t race = info.param.race;
                             // Widened to 64 bits before the negation, since 2147483648 does not
                             // fit an int32; the smallest race becomes "Minus2147483648".
                             return race < 0 ? "Minus" + std::to_string(-std::int64_t{race})
                                             : "Race" + std::to_string(race);
                         });

}  // namespace
