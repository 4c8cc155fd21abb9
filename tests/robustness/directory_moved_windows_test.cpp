// On Windows, where the game directory is a path and not held open, a game directory renamed
// while the run writes its temporary file: the run cannot put the new database in place and
// ends with status 1, the database as it was in the renamed directory, and the temporary file
// is either removed or named in the error line.
#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "support/background_run.h"
#include "support/robustness_support.h"
#include "support/run_tool.h"

namespace {

using namespace robustness;
namespace fs = std::filesystem;

TEST(DirectoryMovedWindows, TheTemporaryFileIsRemovedOrNamed) {
    ScratchDirectory scratch;
    const fs::path game = scratch.path() / "game";
    const fs::path moved = scratch.path() / "moved";
    fs::create_directory(game);
    const Bytes large = largeDatabase(currentRecordBefore());
    writeBytes((game / "zem3.db").string(), large);
    writeBytes((game / "util3.dat").string(), utilityFile());
    writeBytes((game / "zem.ini").string(), Bytes(profileFile.begin(), profileFile.end()));
    writeBytes((game / "zemclr3.ini").string(), Bytes(raceColorFile.begin(), raceColorFile.end()));

    BackgroundRun tool({toolPath(), "3", game.string()}, BackgroundOutput::pipe);
    bool renamed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (tool.running() && std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        if (fs::exists(game, error) && !temporaryFiles(game).empty()) {
            renamed = MoveFileA(game.string().c_str(), moved.string().c_str()) != 0;
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const std::string output = tool.readOutput();
    const int status = tool.wait();
    if (!renamed) {
        GTEST_SKIP() << "the game directory could not be renamed while the run wrote in it "
                        "(Windows refuses to rename a directory with an open file)";
    }
    SCOPED_TRACE("output:\n" + output);
    std::cout << "the run ended with: " << lastLine(output) << "\n";
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(contentOf(moved / "zem3.db") == large) << "the database changed";
    const std::vector<std::string> left = temporaryFiles(moved);
    for (const std::string& name : left) {
        EXPECT_NE(lastLine(output).find(name), std::string::npos)
            << name << " was left behind without a word";
    }
}

}  // namespace

#endif
