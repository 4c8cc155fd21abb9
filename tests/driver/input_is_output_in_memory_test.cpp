// The inputs that the input-is-output check compares with the standard streams: exactly the
// files that the run will read, as the run finds them, known by device and file number.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/program_state.h"
#include "driver/input_is_output.h"
#include "support/case_name.h"
#include "support/in_process.h"
#include "support/memory_game.h"

namespace {

using namespace robustness;

std::vector<std::string> namesOf(const std::vector<RunInput>& inputs) {
    std::vector<std::string> names;
    for (const RunInput& input : inputs) {
        names.push_back(input.name);
    }
    return names;
}

struct Places {
    const char* name;
    std::vector<std::string> inGameDirectory;     // colour files in the game directory
    std::vector<std::string> inWorkingDirectory;  // and in the working directory
    std::vector<std::string> read;                // the inputs of the run
};

class InputsOfThisRun : public testing::TestWithParam<Places> {
  protected:
    void TearDown() override { resetProgramState(); }
};

TEST_P(InputsOfThisRun, AreTheFilesThatTheRunReads) {
    const Places& places = GetParam();
    MemoryFileSystem files;
    files.put(inGame("zem3.db"), databaseBefore());
    files.put(inGame("util3.dat"), utilityFile());
    for (const std::string& name : places.inGameDirectory) {
        files.put(inGame(name), profileFile);
    }
    for (const std::string& name : places.inWorkingDirectory) {
        files.put(name, profileFile);
    }
    resetProgramState();
    gameDirectory = memoryGame;
    playerId = "3";

    EXPECT_EQ(namesOf(inputsOfThisRun(files.platform(), findRunInputs(files))), places.read);
    EXPECT_EQ(files.openHandles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Places, InputsOfThisRun,
    testing::Values(Places{"BothPlacesTakeTheGameDirectorysFiles",
                           {"zem.ini", "zemclr3.ini"},
                           {"zem.ini", "zemclr3.ini"},
                           {"game/zem3.db", "game/util3.dat", "game/zem.ini", "game/zemclr3.ini"}},
                    Places{"OnlyTheWorkingDirectory",
                           {},
                           {"zem.ini", "zemclr3.ini"},
                           {"game/zem3.db", "game/util3.dat", "zem.ini", "zemclr3.ini"}},
                    Places{"EachFileInOnePlace",
                           {"zemclr3.ini"},
                           {"zem.ini"},
                           {"game/zem3.db", "game/util3.dat", "zem.ini", "game/zemclr3.ini"}},
                    Places{"NoColourFiles", {}, {}, {"game/zem3.db", "game/util3.dat"}}),
    caseName);

// A colour file in the game directory that is no regular file is where the loader stops (it
// reads it as empty): that entry is the input, not the working directory's copy.
TEST(InputsOfThisRun, AGameDirectoryEntryThatIsNoFileHidesTheWorkingDirectorysCopy) {
    MemoryFileSystem files;
    files.put(inGame("zem3.db"), databaseBefore());
    files.put(inGame("util3.dat"), utilityFile());
    files.putSpecial(inGame("zem.ini"), MemoryFileSystem::Kind::fifo);
    files.put("zem.ini", profileFile);
    resetProgramState();
    gameDirectory = memoryGame;
    playerId = "3";

    EXPECT_EQ(namesOf(inputsOfThisRun(files.platform(), findRunInputs(files))),
              (std::vector<std::string>{"game/zem3.db", "game/util3.dat", "game/zem.ini"}));
    resetProgramState();
}

// As on Windows, where finding follows no link: the database's entry is the link itself, while
// an output appended through the link is the file that the link leads to. That file is known
// as an input too, so the output is refused as it is where finding follows the link.
TEST(InputsOfThisRun, ADatabaseThatIsALinkIsKnownByTheFileThatItLeadsTo) {
    MemoryFileSystem files;
    files.playWindows();
    files.put(inGame("util3.dat"), utilityFile());
    files.put("saves/zem3.db", databaseBefore());
    files.putLink(inGame("zem3.db"), "../saves/zem3.db");
    resetProgramState();
    gameDirectory = memoryGame;
    playerId = "3";
    const std::vector<RunInput> inputs = inputsOfThisRun(files.platform(), findRunInputs(files));
    resetProgramState();

    const std::optional<FileIdentity> target = files.identityWithoutReading("saves/zem3.db");
    ASSERT_TRUE(target);
    const StreamsAsInputs found = streamsAsInputs(inputs, target, std::nullopt);
    ASSERT_NE(found.first, nullptr) << "an output into the linked database was not refused";
    EXPECT_EQ(found.first->name, "game/zem3.db");
    EXPECT_TRUE(found.outputIsInput);
    EXPECT_EQ(files.openHandles(), 0u);
}

struct Streams {
    const char* name;
    int outputDevice;  // the database's device plus this, or none below 0
    int errorsDevice;
    bool refused;
    bool outputIsInput;
    bool errorsIsInput;
};

class StreamsOfARun : public testing::TestWithParam<Streams> {};

// The identities are the ones the file system reports for the database; a stream is a file of
// the same number on the same device, or on another one.
TEST_P(StreamsOfARun, AreTheSameDeviceAndFileNumber) {
    const Streams& streams = GetParam();
    MemoryFileSystem files;
    putGame(files, databaseBefore(), utilityFile());
    resetProgramState();
    gameDirectory = memoryGame;
    playerId = "3";
    const std::vector<RunInput> inputs = inputsOfThisRun(files.platform(), findRunInputs(files));
    resetProgramState();
    ASSERT_FALSE(inputs.empty());
    ASSERT_EQ(inputs.front().name, "game/zem3.db");
    const FileIdentity database = inputs.front().identity;
    const auto stream = [&](int device) -> std::optional<FileIdentity> {
        if (device < 0) {
            return std::nullopt;
        }
        FileIdentity identity;
        identity.device = database.device + static_cast<std::uint64_t>(device);
        identity.fileId = database.fileId;
        return identity;
    };

    const StreamsAsInputs found =
        streamsAsInputs(inputs, stream(streams.outputDevice), stream(streams.errorsDevice));
    EXPECT_EQ(found.first != nullptr, streams.refused);
    if (found.first != nullptr) {
        EXPECT_EQ(found.first->name, "game/zem3.db");
    }
    EXPECT_EQ(found.outputIsInput, streams.outputIsInput);
    EXPECT_EQ(found.errorsIsInput, streams.errorsIsInput);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, StreamsOfARun,
    testing::Values(Streams{"OutputOnTheDatabase", 0, -1, true, true, false},
                    Streams{"ErrorsOnTheDatabase", -1, 0, true, false, true},
                    Streams{"BothOnTheDatabase", 0, 0, true, true, true},
                    Streams{"OutputOnAnotherDevice", 1, -1, false, false, false},
                    Streams{"BothOnAnotherDevice", 1, 1, false, false, false},
                    Streams{"ErrorsOnTheDatabaseOutputElsewhere", 1, 0, true, false, true},
                    Streams{"NeitherIsAFile", -1, -1, false, false, false}),
    caseName);

}  // namespace
