// On Windows, a game directory whose path, final path or temporary file's name is longer than
// the 260 characters of MAX_PATH: the run reads, locks, saves and removes a killed run's leftover
// as in any other directory, ends with status 0 and the new database, and leaves nothing behind;
// named through a drive letter mapped deep inside, it is the same database, whose runs take
// turns with the runs that name it in full, as do the runs through its short (8.3) name;
// a player text that brings the game files' names near the limit of 255 saves at every length.
#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "files/temporary_names.h"
#include "platform/file_locking_windows.h"
#include "platform/wide_path_windows.h"
#include "support/background_run.h"
#include "support/case_name.h"
#include "support/robustness_support.h"
#include "support/run_tool.h"
#include "support/wide_files_windows.h"

namespace {

using namespace robustness;

// `length` characters of path: `base` and folders of at most 40 characters below it.
std::string deepDirectory(const std::string& base, std::size_t length) {
    std::string path = base;
    for (char letter = 'a'; length > path.size() + 42; ++letter) {
        path += "\\" + std::string(40, letter);
    }
    path += "\\" + std::string(length - path.size() - 1, 'z');
    return path;
}

// Removes the deep tree, which the scratch directory cannot, before it goes.
struct TreeRemoval {
    std::string directory;
    ~TreeRemoval() { removeTree(directory); }
};

void writeGameAt(const std::string& directory) {
    makeDirectories(directory);
    writeFileAt(directory + "\\zem3.db", databaseBefore());
    writeFileAt(directory + "\\util3.dat", utilityFile());
    writeFileAt(directory + "\\zem.ini", Bytes(profileFile.begin(), profileFile.end()));
    writeFileAt(directory + "\\zemclr3.ini", Bytes(raceColorFile.begin(), raceColorFile.end()));
}

struct LongPathCase {
    const char* name;
    std::size_t directoryLength;  // of the game directory's path, as the run is given it
    bool throughMappedDrive;      // named as "X:\game", X: mapped to its parent
};

class LongPaths : public testing::TestWithParam<LongPathCase> {};

TEST_P(LongPaths, TheRunSavesAndLeavesNothingBehind) {
    const LongPathCase& row = GetParam();
    ScratchDirectory scratch;
    const std::string game = deepDirectory(scratch.path().string(), row.directoryLength);
    const TreeRemoval removal{game.substr(0, scratch.path().string().size() + 41)};
    ASSERT_EQ(game.size(), row.directoryLength);
    writeGameAt(game);
    // What a killed run left behind, whose name is as long as the temporary file's.
    const std::string leftover = temporaryName("zem3.db", 4242, 1, 255);
    writeFileAt(game + "\\" + leftover, Bytes(100, 0x55));
    ASSERT_GT(game.size() + 1 + leftover.size(), 260u);
    std::string named = game;
    std::unique_ptr<MappedDrive> drive;
    if (row.throughMappedDrive) {
        drive = std::make_unique<MappedDrive>(game.substr(0, game.rfind('\\')));
        if (drive->root().empty()) {
            GTEST_SKIP() << "no drive letter could be mapped";
        }
        named = drive->root() + game.substr(game.rfind('\\') + 1);
    }

    // The same run in a short directory, for its output.
    ScratchDirectory shortGame;
    writeGame(shortGame, databaseBefore(), utilityFile());
    const ToolResult plain = runTool({"3", shortGame.path().string()});
    ASSERT_EQ(plain.exitStatus, 0) << plain.output;

    const ToolResult result = runTool({"3", named});
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_EQ(result.output, replaced(plain.output, shortGame.path().string(), named));
    EXPECT_TRUE(readFileAt(game + "\\zem3.db") == databaseAfter());
    EXPECT_EQ(entriesAt(game), gameFiles);
}

INSTANTIATE_TEST_SUITE_P(Rows, LongPaths,
                         testing::Values(LongPathCase{"FinalPathOver300NamedInFull", 310, false},
                                         LongPathCase{"FinalPathOver300ThroughAMappedDrive", 310,
                                                      true},
                                         // The database's path is 255 characters long, its
                                         // temporary file's at least 263.
                                         LongPathCase{"OnlyTheTemporaryNamePast260", 247, false}),
                         caseName);

// A player text of 236 to 244 letters makes names of the game files of 242 to 254 characters,
// and the temporary file's plain name (the database's, a process id and a count behind it)
// crosses the limit of 255 within that span, where it falls depending on the digits of the
// process id: below it the plain name, from it on the name of the hash, and every length saves.
TEST(LongNamesWindows, PlayerTextsNearTheNameLimitSaveAtEveryLength) {
    for (std::size_t letters = 236; letters <= 244; ++letters) {
        ScratchDirectory game;
        const std::string player(letters, 'p');
        const std::string directory = game.path().string();
        writeFileAt(directory + "\\zem" + player + ".db", databaseBefore());
        writeFileAt(directory + "\\util" + player + ".dat", utilityFile());
        writeFileAt(directory + "\\zem.ini", Bytes(profileFile.begin(), profileFile.end()));
        writeFileAt(directory + "\\zemclr" + player + ".ini",
                    Bytes(raceColorFile.begin(), raceColorFile.end()));
        const ToolResult result = runTool({player, directory});
        EXPECT_EQ(result.exitStatus, 0) << letters << " letters: " << result.output;
        EXPECT_TRUE(readFileAt(directory + "\\zem" + player + ".db") == databaseAfter())
            << letters << " letters";
        EXPECT_EQ(entriesAt(directory).size(), 4u) << letters << " letters";
    }
}

struct TurnCase {
    const char* name;
    bool heldThroughDrive;  // else by the full path
    bool runThroughDrive;
    bool heldInOtherSpelling;  // the other slash and other letter case
    bool runThroughShortName;  // the short (8.3) name of every folder
    // Of the game directory's path: under Wine the final path of a file past 260 characters
    // without the "\\?\" prefix is none, so that of the short name's row is past 260 only
    // with it, where the system's answer no longer fits a buffer of MAX_PATH.
    std::size_t directoryLength = 310;
};

class LongPathTurns : public testing::TestWithParam<TurnCase> {};

// The holder takes the mutex that the tool names for its spelling of the database, as another
// run would; the run through the other spelling waits for it, and goes on once it lets go.
TEST_P(LongPathTurns, EverySpellingOfTheDatabaseWaitsForTheOthers) {
    const TurnCase& row = GetParam();
    ScratchDirectory scratch;
    const std::string game = deepDirectory(scratch.path().string(), row.directoryLength);
    const TreeRemoval removal{game.substr(0, scratch.path().string().size() + 41)};
    writeGameAt(game);
    const std::string parent = game.substr(0, game.rfind('\\'));
    // Only where a row names the drive (under Wine, whose final path of a file stops at 260
    // characters, a name through the drive is the final path of every spelling).
    std::unique_ptr<MappedDrive> drive;
    std::string throughDrive;
    if (row.heldThroughDrive || row.runThroughDrive) {
        drive = std::make_unique<MappedDrive>(parent);
        if (drive->root().empty()) {
            GTEST_SKIP() << "no drive letter could be mapped";
        }
        throughDrive = drive->root() + game.substr(game.rfind('\\') + 1);
    }
    std::string holderName = (row.heldThroughDrive ? throughDrive : game) + "\\zem3.db";
    if (row.heldInOtherSpelling) {
        for (char& character : holderName) {
            character = character == '\\' ? '/' : static_cast<char>(std::toupper(character));
        }
    }
    // A name that stands for the path, not one for every path.
    ASSERT_NE(fileMutexName(holderName), fileMutexName(scratch.file("zem3.db")));
    const HANDLE held = CreateMutexA(nullptr, TRUE, fileMutexName(holderName).c_str());
    ASSERT_NE(held, nullptr);

    std::string runName = row.runThroughDrive ? throughDrive : game;
    if (row.runThroughShortName) {
        std::vector<wchar_t> shortName(32768);
        const DWORD length = GetShortPathNameW(longForm(game).c_str(), shortName.data(),
                                               static_cast<DWORD>(shortName.size()));
        const std::string name =
            length == 0 || length >= shortName.size()
                ? ""
                : utf8Text(withoutLongPrefix(std::wstring(shortName.data(), length)));
        if (name.empty() || name == game) {
            GTEST_SKIP() << "the file system gives " << game << " no other short name";
        }
        runName = name;
    }
    BackgroundRun waiting({toolPath(), "3", runName}, BackgroundOutput::pipe);
    const std::string warning = "warning: " + runName + "/zem3.db is in use by another run";
    const bool told = waiting.waitForUnreadOutput(warning.size(), std::chrono::seconds(20));
    const bool stillWaiting = waiting.running();
    ReleaseMutex(held);
    CloseHandle(held);
    // Let go, the run ends within the minute, or it never will.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waiting.running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(waiting.running()) << "the run did not end within a minute of the release";
    const std::string output = waiting.readOutput();
    EXPECT_TRUE(told) << "the run through " << runName << " did not wait for the holder of "
                      << holderName << ": " << output;
    EXPECT_TRUE(stillWaiting) << "the run ended while the database was held";
    EXPECT_EQ(output.rfind(warning, 0), 0u) << output;
    EXPECT_EQ(waiting.wait(), 0) << output;
    EXPECT_TRUE(readFileAt(game + "\\zem3.db") == databaseAfter());
    EXPECT_EQ(entriesAt(game), gameFiles);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LongPathTurns,
    testing::Values(TurnCase{"HeldInFullRunThroughTheDrive", false, true, false, false},
                    TurnCase{"HeldThroughTheDriveRunInFull", true, false, false, false},
                    TurnCase{"HeldInFullOtherwiseSpeltRunInFull", false, false, true, false},
                    TurnCase{"HeldInFullRunThroughTheShortName", false, false, false, true, 250}),
    caseName);

}  // namespace

#endif
