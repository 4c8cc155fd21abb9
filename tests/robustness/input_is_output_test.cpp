// An input file of the run that is also its standard output or standard error, as
// `zem10k 3 game/ >> game/zem3.db` makes it: the built tool refuses the run before it reads or
// writes anything, with status 1, every file byte for byte as it was, and says so on whichever
// of the two streams is not an input, or nowhere when both are.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "robustness/robustness_support.h"
#include "support/case_name.h"
#include "support/run_tool.h"

namespace {

using namespace robustness;

enum class Told { onOutput, onErrorOutput, nowhere };

struct Redirection {
    const char* name;
    std::string outputTo;  // the game file that standard output is appended to, or none
    std::string errorTo;   // the same for standard error
    std::string refused;   // the input named in the message
    Told told;
};

class InputIsOutput : public testing::TestWithParam<Redirection> {};

TEST_P(InputIsOutput, IsRefusedBeforeAnythingIsReadOrWritten) {
    const Redirection& redirection = GetParam();
    // The run's working directory holds the game directory "game".
    ScratchDirectory place;
    std::filesystem::create_directory(place.path() / "game");
    place.write("game/zem3.db", databaseBefore());
    place.write("game/util3.dat", utilityFile());
    place.write("game/zem.ini", profileFile);
    place.write("game/zemclr3.ini", raceColorFile);
    const std::vector<std::pair<std::string, Bytes>> before = {
        {"zem3.db", databaseBefore()},
        {"util3.dat", utilityFile()},
        {"zem.ini", Bytes(profileFile.begin(), profileFile.end())},
        {"zemclr3.ini", Bytes(raceColorFile.begin(), raceColorFile.end())}};

    ToolStreams streams;
    if (!redirection.outputTo.empty()) {
        streams.outputAppendedTo = place.file("game/" + redirection.outputTo);
    }
    if (!redirection.errorTo.empty()) {
        streams.errorAppendedTo = place.file("game/" + redirection.errorTo);
    }
    const ToolResult result = runTool({"3", "game/"}, place.path().string(), {}, streams);

    const std::string message = "zem10k: game/" + redirection.refused +
                                " is also the output of this run; nothing was read or written\n";
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.output, redirection.told == Told::onOutput ? message : "");
    EXPECT_EQ(result.errorOutput, redirection.told == Told::onErrorOutput ? message : "");
    for (const auto& [name, bytes] : before) {
        const Bytes now = place.read("game/" + name);
        EXPECT_TRUE(now == bytes) << "game/" << name << " changed: " << bytes.size()
                                  << " bytes before, " << now.size() << " after";
    }
    EXPECT_EQ(temporaryFiles(place.path() / "game"), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(
    Redirections, InputIsOutput,
    testing::Values(
        Redirection{"OutputOnTheDatabase", "zem3.db", "", "zem3.db", Told::onErrorOutput},
        Redirection{"OutputOnTheUtilityFile", "util3.dat", "", "util3.dat", Told::onErrorOutput},
        Redirection{"OutputOnTheProfileFile", "zem.ini", "", "zem.ini", Told::onErrorOutput},
        Redirection{"ErrorOutputOnTheDatabase", "", "zem3.db", "zem3.db", Told::onOutput},
        Redirection{"BothOnTheDatabase", "zem3.db", "zem3.db", "zem3.db", Told::nowhere},
        Redirection{"BothOnInputs", "zem3.db", "util3.dat", "zem3.db", Told::nowhere}),
    caseName);

}  // namespace
