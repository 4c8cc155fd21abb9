// An input file of the run that is also its standard output or standard error, as
// `zem10k 3 game/ >> game/zem3.db` makes it: the built tool refuses the run before it reads or
// writes anything, with status 1, every file byte for byte as it was, and says so on whichever
// of the two streams is not an input, or nowhere when both are.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/case_name.h"
#include "support/robustness_support.h"
#include "support/run_tool.h"
#include "support/target_command.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif
#ifdef _WIN32
#include "support/wide_files_windows.h"
#endif
#if defined(__linux__)
#include <sys/mount.h>
#include <unistd.h>

#include "support/run_program.h"
#endif

namespace {

using namespace robustness;

enum class Told { onOutput, onErrorOutput, nowhere };

struct Redirection {
    const char* name;
    std::string outputTo;  // the game file that standard output is appended to, or none
    std::string errorTo;   // the same for standard error; "|": a pipe that the test reads
    std::string refused;   // the input named in the message
    Told told;
    std::string sameFileAs;  // the game file that `outputTo` is made a second name of, or none
    // Whether `outputTo` is made a symbolic link to a file beside the game directory that holds
    // its bytes, as a profile shared by several games.
    bool linkedToShared = false;
};

class InputIsOutput : public testing::TestWithParam<Redirection> {};

// Whether `link` is still a link to `target`. Under Wine, whose Unix links show as plain files,
// by what a write to the target shows through it (the target's bytes are then gone).
bool stillLinked(const std::filesystem::path& link, const std::filesystem::path& target) {
#ifdef _WIN32
    const Bytes later = {'l', 'a', 't', 'e', 'r'};
    writeFileAt(target.string(), later);
    return readFileAt(link.string()) == later;
#else
    (void)target;
    std::error_code error;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(link, error));
#endif
}

TEST_P(InputIsOutput, IsRefusedBeforeAnythingIsReadOrWritten) {
    const Redirection& redirection = GetParam();
    // The run's working directory holds the game directory "game".
    ScratchDirectory place;
    std::filesystem::create_directory(place.path() / "game");
    place.write("game/zem3.db", databaseBefore());
    place.write("game/util3.dat", utilityFile());
    place.write("game/zem.ini", profileFile);
    place.write("game/zemclr3.ini", raceColorFile);
    std::vector<std::pair<std::string, Bytes>> before = {
        {"zem3.db", databaseBefore()},
        {"util3.dat", utilityFile()},
        {"zem.ini", Bytes(profileFile.begin(), profileFile.end())},
        {"zemclr3.ini", Bytes(raceColorFile.begin(), raceColorFile.end())}};
    if (!redirection.sameFileAs.empty()) {
        const std::filesystem::path second = place.path() / "game" / redirection.outputTo;
        std::filesystem::remove(second);
        std::error_code error;
        std::filesystem::create_hard_link(place.path() / "game" / redirection.sameFileAs, second,
                                          error);
        if (error) {
            GTEST_SKIP() << "cannot give a file a second name here: " << error.message();
        }
        for (auto& [name, bytes] : before) {
            if (name == redirection.outputTo) {
                bytes = place.read("game/" + redirection.sameFileAs);
            }
        }
    }

    if (redirection.linkedToShared) {
        const std::filesystem::path link = place.path() / "game" / redirection.outputTo;
        place.write("shared", place.read("game/" + redirection.outputTo));
        std::filesystem::remove(link);
        std::error_code error;
        std::filesystem::create_symlink("../shared", link, error);
#ifdef _WIN32
        // Under Wine, which makes no link of its own, a Unix one.
        if (error && makeUnixLink((place.path() / "shared").string(), link.string())) {
            error.clear();
        }
#endif
        if (error) {
            GTEST_SKIP() << "the system made no symbolic link here: " << error.message();
        }
    }

    ToolStreams streams;
    if (!redirection.outputTo.empty()) {
        streams.outputAppendedTo = place.file("game/" + redirection.outputTo);
    }
    if (redirection.errorTo == "|") {
        streams.errorThroughPipe = true;
    } else if (!redirection.errorTo.empty()) {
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
    if (redirection.linkedToShared) {
        EXPECT_TRUE(
            stillLinked(place.path() / "game" / redirection.outputTo, place.path() / "shared"))
            << "game/" << redirection.outputTo << " is no longer a link";
    }
    EXPECT_EQ(temporaryFiles(place.path() / "game"), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(
    Redirections, InputIsOutput,
    testing::Values(
        Redirection{"OutputOnTheDatabase", "zem3.db", "", "zem3.db", Told::onErrorOutput, ""},
        Redirection{"OutputOnTheUtilityFile", "util3.dat", "", "util3.dat", Told::onErrorOutput,
                    ""},
        Redirection{"OutputOnTheProfileFile", "zem.ini", "", "zem.ini", Told::onErrorOutput, ""},
        // Standard error on a pipe, which is no file and so no input.
        Redirection{"OutputOnTheDatabaseErrorOutputOnAPipe", "zem3.db", "|", "zem3.db",
                    Told::onErrorOutput, ""},
        // The profile a link to one beside the game, which the append follows as the load does.
        Redirection{"OutputOnAProfileThatIsALink", "zem.ini", "", "zem.ini", Told::onErrorOutput,
                    "", true},
        // The database a link to one beside the game: the append and the lookup both end at it.
        Redirection{"OutputOnADatabaseThatIsALink", "zem3.db", "", "zem3.db", Told::onErrorOutput,
                    "", true},
        Redirection{"ErrorOutputOnTheDatabase", "", "zem3.db", "zem3.db", Told::onOutput, ""},
        Redirection{"BothOnTheDatabase", "zem3.db", "zem3.db", "zem3.db", Told::nowhere, ""},
        Redirection{"BothOnInputs", "zem3.db", "util3.dat", "zem3.db", Told::nowhere, ""},
        // Two inputs that are one file, the output: the first that the run reads is named.
        Redirection{"OutputOnTwoInputsNamesTheFirstRead", "zemclr3.ini", "", "util3.dat",
                    Told::onErrorOutput, "util3.dat"},
        Redirection{"OutputOnTwoColourFilesNamesTheFirstRead", "zemclr3.ini", "", "zem.ini",
                    Told::onErrorOutput, "zem.ini"}),
    caseName);

}  // namespace

namespace {

using namespace robustness;
namespace fs = std::filesystem;

std::vector<std::pair<std::string, Bytes>> gameBytes() {
    return {{"zem3.db", databaseBefore()},
            {"util3.dat", utilityFile()},
            {"zem.ini", Bytes(profileFile.begin(), profileFile.end())},
            {"zemclr3.ini", Bytes(raceColorFile.begin(), raceColorFile.end())}};
}

#ifndef _WIN32

// The game directory "g" is a link to "real", and g/zem3.db a chain of 40 links that ends at
// the database real/store.db: one more than the system follows for one whole name, as many as
// the run follows for the file's own name. Output appended to real/store.db is the database
// that the run would load, and is refused.
TEST(InputIsOutput, ThroughMoreLinksThanOneLookupFollowsIsRefused) {
    ScratchDirectory place;
    fs::create_directory(place.path() / "real");
    for (const auto& [name, bytes] : gameBytes()) {
        place.write("real/" + (name == "zem3.db" ? std::string("store.db") : name), bytes);
    }
    fs::create_directory_symlink("real", place.path() / "g");
    std::string next = "store.db";
    for (int link = 1; link < 40; ++link) {
        const std::string name = "link" + std::to_string(link);
        fs::create_symlink(next, place.path() / "real" / name);
        next = name;
    }
    fs::create_symlink(next, place.path() / "real" / "zem3.db");
    struct stat status {};
    ASSERT_NE(::stat((place.path() / "g" / "zem3.db").c_str(), &status), 0)
        << "the system follows this name at once; the case needs more links";
    ASSERT_EQ(errno, ELOOP);

    ToolStreams streams;
    streams.outputAppendedTo = place.file("real/store.db");
    const ToolResult result = runTool({"3", "g"}, place.path().string(), {}, streams);

    EXPECT_EQ(result.exitStatus, 1) << result.errorOutput;
    EXPECT_EQ(result.errorOutput,
              "zem10k: g/zem3.db is also the output of this run; nothing was read or written\n");
    EXPECT_TRUE(place.read("real/store.db") == databaseBefore())
        << "the database is " << place.read("real/store.db").size() << " bytes now";
    EXPECT_EQ(temporaryFiles(place.path() / "real"), std::vector<std::string>());
}

#endif

// A zem.ini in the working directory is not read when the game directory has one: output
// appended to it is no input, and the run goes on.
TEST(InputIsOutput, AProfileFileThatTheRunDoesNotReadIsNoInput) {
    ScratchDirectory place;
    fs::create_directory(place.path() / "work");
    fs::create_directory(place.path() / "g");
    for (const auto& [name, bytes] : gameBytes()) {
        place.write("g/" + name, bytes);
    }
    place.write("work/zem.ini", std::string("[unread]\r\n"));
    ToolStreams streams;
    streams.outputAppendedTo = place.file("work/zem.ini");
    const ToolResult result = runTool({"3", "../g"}, (place.path() / "work").string(), {}, streams);

    EXPECT_EQ(result.exitStatus, 0) << result.errorOutput;
    EXPECT_EQ(result.errorOutput, "");
    EXPECT_TRUE(place.read("g/zem3.db") == databaseAfter());
    const Bytes appended = place.read("work/zem.ini");
    const std::string text(appended.begin(), appended.end());
    EXPECT_EQ(text.rfind("[unread]\r\nLoading ../g/zem3.db...\n", 0), 0u) << text;
}

#if defined(__linux__)

// Standard output in a file on another file system whose number there is the database's: two
// fresh memory file systems number their first files alike. The run goes on.
TEST(InputIsOutput, AFileOfTheSameNumberOnAnotherDeviceIsNoInput) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting two memory file systems needs the superuser";
    }
    ScratchDirectory place;
    const fs::path gameMount = place.path() / "game";
    const fs::path outputMount = place.path() / "output";
    fs::create_directory(gameMount);
    fs::create_directory(outputMount);
    if (::mount("zem10k-test", gameMount.c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "cannot mount a memory file system here: " << std::strerror(errno);
    }
    struct Unmount {
        fs::path where;
        ~Unmount() { ::umount2(where.c_str(), MNT_DETACH); }
    } unmountGame{gameMount};
    if (::mount("zem10k-test", outputMount.c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "cannot mount a memory file system here: " << std::strerror(errno);
    }
    Unmount unmountOutput{outputMount};
    place.write("game/zem3.db", databaseBefore());
    place.write("output/log", std::string());
    for (const auto& [name, bytes] : gameBytes()) {
        if (name != "zem3.db") {
            place.write("game/" + name, bytes);
        }
    }
    struct stat database {};
    struct stat output {};
    ASSERT_EQ(::stat((gameMount / "zem3.db").c_str(), &database), 0);
    ASSERT_EQ(::stat((outputMount / "log").c_str(), &output), 0);
    ASSERT_NE(database.st_dev, output.st_dev);
    if (database.st_ino != output.st_ino) {
        GTEST_SKIP() << "the kernel numbered the two files " << database.st_ino << " and "
                     << output.st_ino << "; the case needs equal numbers";
    }

    ToolStreams streams;
    streams.outputAppendedTo = (outputMount / "log").string();
    const ToolResult result = runTool({"3", "game"}, place.path().string(), {}, streams);

    EXPECT_EQ(result.exitStatus, 0) << result.errorOutput;
    EXPECT_EQ(result.errorOutput, "");
    EXPECT_TRUE(place.read("game/zem3.db") == databaseAfter());
    const Bytes log = place.read("output/log");
    EXPECT_EQ(std::string(log.begin(), log.end()).rfind("Loading game/zem3.db...\n", 0), 0u);
}

#endif

#if defined(__linux__)

struct Unreadable {
    const char* name;
    std::string input;  // the game file of mode 0200 that standard output is appended to
};

class InputIsOutputUnreadable : public testing::TestWithParam<Unreadable> {};

// As another user, standard output appended to an input that the runner may write but not read
// (mode 0200, the runner's own): the run knows the file all the same and refuses before it
// prints anything into it.
TEST_P(InputIsOutputUnreadable, IsRefusedBeforeAnythingIsWritten) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "running the tool as another user needs the superuser";
    }
    if (::access("/usr/bin/setpriv", X_OK) != 0) {
        GTEST_SKIP() << "no /usr/bin/setpriv to run the tool as another user";
    }
    constexpr uid_t runner = 65534;
    constexpr gid_t runnerGroup = 65534;
    const std::string& input = GetParam().input;
    ScratchDirectory place;
    ASSERT_EQ(::chmod(place.path().c_str(), 0755), 0);
    const fs::path game = place.path() / "game";
    fs::create_directory(game);
    ASSERT_EQ(::chown(game.c_str(), runner, runnerGroup), 0);
    for (const auto& [name, bytes] : gameBytes()) {
        place.write("game/" + name, bytes);
        ASSERT_EQ(::chown((game / name).c_str(), runner, runnerGroup), 0);
        ASSERT_EQ(::chmod((game / name).c_str(), name == input ? 0200 : 0644), 0);
    }
    const ScratchDirectory programPlace;
    const std::string program = toolPathForEveryUser(programPlace);

    ProgramStart start;
    start.arguments = {"/usr/bin/setpriv",
                       "--reuid=65534",
                       "--regid=65534",
                       "--clear-groups",
                       "/bin/sh",
                       "-c",
                       "exec \"$0\" \"$@\" 3 game >> game/" + input};
    for (const std::string& word : targetCommand({program})) {
        start.arguments.push_back(word);
    }
    start.workingDirectory = place.path().string();
    const ProgramResult result = runProgram(start);

    ASSERT_FALSE(result.timedOut);
    ASSERT_NE(result.exitStatus, 127)
        << "cannot start the tool as user " << runner << ": " << result.errorOutput;
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errorOutput, "zem10k: game/" + input +
                                      " is also the output of this run; nothing was read or "
                                      "written\n");
    for (const auto& [name, bytes] : gameBytes()) {
        const Bytes now = place.read("game/" + name);
        EXPECT_TRUE(now == bytes) << "game/" << name << " changed: " << bytes.size()
                                  << " bytes before, " << now.size() << " after";
    }
    EXPECT_EQ(temporaryFiles(game), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Unreadables, InputIsOutputUnreadable,
                         testing::Values(Unreadable{"TheDatabase", "zem3.db"},
                                         Unreadable{"TheUtilityFile", "util3.dat"}),
                         caseName);

#endif

}  // namespace
