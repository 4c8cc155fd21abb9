// Standard output that cannot be written: a full device (/dev/full) and a pipe whose reader
// has gone. The player would not see what the run did, so the built tool leaves the database
// as it was, removes its temporary file, says so on standard error and ends with status 1; the
// broken pipe does not kill it.
#ifndef _WIN32

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/robustness_support.h"
#include "support/target_command.h"

namespace {

using namespace robustness;

const std::string outputMessage =
    "zem10k: can't write to standard output; the database was not changed\n";

struct Outcome {
    int status = -1;
    std::string errorOutput;
};

// Runs the tool with standard output on `/dev/full`, or into a pipe that is closed at once.
Outcome runWithBrokenOutput(const ScratchDirectory& game, bool closedPipe) {
    ScratchDirectory capture;
    const std::string errPath = capture.file("stderr");
    std::vector<std::string> strings = targetCommand({toolPath(), "3", game.path().string()});
    std::vector<char*> argv;
    for (std::string& argument : strings) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    int pipeEnds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (closedPipe) {
        if (::pipe(pipeEnds) != 0) {
            return {};
        }
        ::close(pipeEnds[0]);  // the reader is gone before the tool writes a byte
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t child = -1;
    const int error = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (closedPipe) {
        ::close(pipeEnds[1]);
    }
    Outcome outcome;
    if (error == 0) {
        outcome.status = waitForTool(child);
    }
    const Bytes errorBytes = contentOf(errPath);
    outcome.errorOutput.assign(errorBytes.begin(), errorBytes.end());
    return outcome;
}

class BrokenStandardOutput : public testing::TestWithParam<bool> {};

TEST_P(BrokenStandardOutput, LeavesTheDatabaseAsItWasAndEndsWithStatusOne) {
    ScratchDirectory game;
    writeGame(game, databaseBefore(), utilityFile());
    const Outcome outcome = runWithBrokenOutput(game, GetParam());
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.errorOutput, outputMessage);
    EXPECT_TRUE(game.read("zem3.db") == databaseBefore()) << "the database was replaced";
    EXPECT_EQ(game.entries(), gameFiles) << "a temporary file was left";
}

INSTANTIATE_TEST_SUITE_P(Outputs, BrokenStandardOutput, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ClosedPipe" : "FullDevice");
                         });

// The same game with standard output intact is replaced, so the two runs above differ only in
// their output.
TEST(StandardOutput, AnIntactOutputReplacesTheSameGame) {
    ScratchDirectory game;
    writeGame(game, databaseBefore(), utilityFile());
    const ToolResult result = runTool({"3", game.path().string()});
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_EQ(result.errorOutput, "");
    EXPECT_TRUE(game.read("zem3.db") == databaseAfter());
}

}  // namespace

#endif
