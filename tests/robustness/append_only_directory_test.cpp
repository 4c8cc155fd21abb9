// A game directory with the append-only attribute (chattr +a): files can be created in it but
// neither renamed nor removed, so a temporary file made there could never take the
// database's place nor go away. The built tool refuses such a directory before it creates
// anything: "can't create", status 1, the database as it was and no temporary file.
//
// Setting the attribute needs the superuser and a file system that has it (ext4 has, tmpfs has
// not): the game directory is made in the temporary directory, else in the working directory
// (the build tree under CTest), else the test is skipped.
#if defined(__linux__)

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/append_only_attribute.h"
#include "support/robustness_support.h"
#include "support/run_tool.h"
#include "support/system_extras.h"

namespace {

using namespace robustness;
namespace fs = std::filesystem;

class AppendOnlyDirectory : public testing::Test {
  protected:
    void SetUp() override {
        if (!linuxExtras) {
            GTEST_SKIP() << withoutLinuxExtras << ": no append-only check ahead";
        }
        std::string refusals;
        for (const fs::path& place :
             {scratch.path(), fs::current_path() / ("append-only-" + std::to_string(::getpid()))}) {
            std::error_code error;
            fs::create_directories(place / "game", error);
            if (error) {
                refusals += "\n  " + place.string() + ": " + error.message();
                continue;
            }
            game = place / "game";
            madeInWorkingDirectory =
                place != scratch.path() ? std::optional<fs::path>(place) : std::nullopt;
            writeBytes((*game / "zem3.db").string(), databaseBefore());
            writeBytes((*game / "util3.dat").string(), utilityFile());
            writeBytes((*game / "zem.ini").string(), Bytes(profileFile.begin(), profileFile.end()));
            writeBytes((*game / "zemclr3.ini").string(),
                       Bytes(raceColorFile.begin(), raceColorFile.end()));
            const int refused = setAppendOnly(*game, AppendOnly::set);
            if (refused == 0) {
                appendOnly = true;
                return;
            }
            refusals += "\n  " + place.string() + ": " + std::strerror(refused);
            removeGame();
        }
        GTEST_SKIP() << "chattr +a was refused for a directory in every place tried:" << refusals;
    }

    void TearDown() override { removeGame(); }

    void removeGame() {
        if (game && appendOnly) {
            EXPECT_EQ(setAppendOnly(*game, AppendOnly::clear), 0)
                << "cannot clear the attribute of " << *game;
        }
        appendOnly = false;
        std::error_code ignored;
        if (madeInWorkingDirectory) {
            fs::remove_all(*madeInWorkingDirectory, ignored);
        } else if (game) {
            fs::remove_all(*game, ignored);
        }
        game.reset();
        madeInWorkingDirectory.reset();
    }

    ScratchDirectory scratch;
    std::optional<fs::path> game;
    std::optional<fs::path> madeInWorkingDirectory;
    bool appendOnly = false;
};

TEST_F(AppendOnlyDirectory, IsRefusedBeforeATemporaryFileIsCreated) {
    const ToolResult result = runTool({"3", game->string()});
    const std::string name = (*game / "zem3.db").string();
    EXPECT_EQ(result.exitStatus, 1) << result.output;
    EXPECT_EQ(lastLine(result.output), "ERROR: can't create " + name) << result.output;
    EXPECT_EQ(temporaryFiles(*game), std::vector<std::string>()) << "a temporary file was left";
    EXPECT_TRUE(contentOf(*game / "zem3.db") == databaseBefore()) << "the database changed";
}

}  // namespace

#endif
