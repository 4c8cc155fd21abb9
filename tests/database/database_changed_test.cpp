// Another program's change to the database during a run is found also when that program sets
// the file's write time back afterwards, as copy and sync tools do: the change time that the
// system keeps (Windows' ChangeTime, POSIX's ctime) moves on all the same. The run is held up in
// the middle of loading by its standard output, a pipe that the test does not read yet, which the
// "\tTurn " lines of a database of many turns fill; meanwhile the test writes one byte in place and
// gives the file its old write time again.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "support/background_run.h"
#include "support/robustness_support.h"
#include "support/run_tool.h"

namespace {

using namespace robustness;

// What every pipe holds at least before its writer waits.
constexpr std::size_t heldOutput = 4000;

// Writes `byte` over the last byte of the file in place and sets the file's write time back to
// what it was; false when a step failed.
#ifdef _WIN32
int lastError() {
    return static_cast<int>(GetLastError());
}

bool writeInPlaceWithTheWriteTimeSetBack(const std::string& name, std::uint8_t byte) {
    const HANDLE file = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    FILETIME created{};
    FILETIME accessed{};
    FILETIME written{};
    DWORD count = 0;
    const bool done = GetFileTime(file, &created, &accessed, &written) &&
                      SetFilePointer(file, -1, nullptr, FILE_END) != INVALID_SET_FILE_POINTER &&
                      WriteFile(file, &byte, 1, &count, nullptr) && count == 1 &&
                      FlushFileBuffers(file) && SetFileTime(file, &created, &accessed, &written);
    CloseHandle(file);
    return done;
}
#else
int lastError() {
    return errno;
}

bool writeInPlaceWithTheWriteTimeSetBack(const std::string& name, std::uint8_t byte) {
    const int file = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
    if (file < 0) {
        return false;
    }
    struct stat status {};
    const bool done = ::fstat(file, &status) == 0 && status.st_size > 0 &&
                      ::pwrite(file, &byte, 1, status.st_size - 1) == 1 && ::fsync(file) == 0;
    const struct timespec times[2] = {status.st_atim, status.st_mtim};
    const bool reset = done && ::futimens(file, times) == 0;
    ::close(file);
    return reset;
}
#endif

TEST(DatabaseChanged, AChangeWithTheWriteTimeSetBackIsFoundAndKept) {
    ScratchDirectory game;
    const Bytes before = databaseOfManyTurns();
    writeGame(game, before, utilityFile());
    BackgroundRun tool({toolPath(), "3", game.path().string()}, BackgroundOutput::pipe);
    ASSERT_TRUE(tool.waitForUnreadOutput(heldOutput, std::chrono::seconds(60)))
        << "the run was not held up while loading";

    Bytes theirs = before;
    theirs.back() ^= 0x01;
    ASSERT_TRUE(writeInPlaceWithTheWriteTimeSetBack(game.file("zem3.db"), theirs.back()))
        << "error " << lastError();
    ASSERT_TRUE(tool.running()) << "the run ended before the change";

    const std::string output = tool.readOutput();
    EXPECT_EQ(tool.wait(), 1);
    EXPECT_EQ(lastLine(output), "ERROR: " + game.file("zem3.db") +
                                    " was changed by another program during this run; it was "
                                    "left as it is");
    EXPECT_TRUE(game.read("zem3.db") == theirs) << "the other program's change was lost";
    EXPECT_EQ(game.entries(), gameFiles);
}

}  // namespace
