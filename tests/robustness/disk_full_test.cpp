// The disk fills up while the built tool saves the database: through a file size limit on the
// tool, and, where the test runs as root and may mount one, a small tmpfs holding the game
// directory. Either way the run ends with "ERROR: write error", the old database is unchanged
// and no temporary file is left.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/robustness_support.h"
#include "support/run_tool.h"

namespace {

using namespace robustness;

// About 600 KiB: it fits the file system below once, but not a second time beside itself.
Bytes largeDatabase() {
    return databaseBytes(
        {firstRecord(), currentRecordBefore(),
         turnRecordBytes(lastTurn, {chunkBytes("BULK", 1, Bytes(600u << 10, 0x33))})});
}

void expectWriteErrorThatKeepsTheDatabase(const std::filesystem::path& directory,
                                          const ToolLimits& limits) {
    const Bytes database = largeDatabase();
    writeBytes((directory / "zem3.db").string(), database);
    writeBytes((directory / "util3.dat").string(), utilityFile());
    ScratchDirectory workingDirectory;

    const ToolResult result =
        runTool({"3", directory.string()}, workingDirectory.path().string(), limits);

    EXPECT_EQ(result.exitStatus, 1) << result.output << result.errorOutput;
    EXPECT_EQ(lastLine(result.output), "ERROR: write error");
    EXPECT_TRUE(contentOf(directory / "zem3.db") == database)
        << "the failed save changed the database";
    EXPECT_EQ(temporaryFiles(directory), std::vector<std::string>{});
}

TEST(DiskFull, AFileSizeLimitDuringSavingIsAWriteErrorThatKeepsTheDatabase) {
    ScratchDirectory game;
    ToolLimits limits;
    limits.fileSizeBytes = 256u << 10;
    expectWriteErrorThatKeepsTheDatabase(game.path(), limits);
}

// A tmpfs mounted on a directory for the life of the object.
class SmallFileSystem {
  public:
    explicit SmallFileSystem(const std::filesystem::path& mountPoint) : point(mountPoint) {
        std::filesystem::create_directory(point);
        if (::mount("tmpfs", point.c_str(), "tmpfs", 0, "size=1m,mode=0700") != 0) {
            problem = std::strerror(errno);
        }
    }
    ~SmallFileSystem() {
        if (problem.empty()) {
            ::umount(point.c_str());
        }
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    // Why the mount failed; empty when it worked.
    const std::string& mountProblem() const { return problem; }

  private:
    std::filesystem::path point;
    std::string problem;
};

TEST(DiskFull, AFullFileSystemDuringSavingIsAWriteErrorThatKeepsTheDatabase) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    }
    ScratchDirectory scratch;
    const SmallFileSystem full(scratch.path() / "mnt");
    if (!full.mountProblem().empty()) {
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << full.mountProblem();
    }
    expectWriteErrorThatKeepsTheDatabase(scratch.path() / "mnt", {});
}

}  // namespace

#endif
