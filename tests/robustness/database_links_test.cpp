// The database named through a symbolic link: the run replaces the file that it read, the end
// of the link's chain as it was when the run loaded it, and leaves the link a link. Another
// program that points the link elsewhere during the run (at a file of the superuser's, say)
// gets that file neither replaced nor read; and a link that cannot be followed by an absolute
// path (a working directory below one that the runner may not search) works all the same.
//
// The moments are stretched under strace: the first read of the utility file, which follows
// the loading of the database, returns only after a pause in which the test points the link
// elsewhere; and standard output is a pipe that is full before the run starts, so that the
// run waits in its first write (the flush before the rename) until the test has pointed the
// link back.
#if defined(__linux__)

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/background_run.h"
#include "support/case_name.h"
#include "support/directory_events.h"
#include "support/robustness_support.h"
#include "support/run_program.h"
#include "support/sanitizers.h"
#include "support/strace_run.h"
#include "support/strace_skip.h"
#include "support/target_command.h"

namespace {

using namespace robustness;
namespace fs = std::filesystem;

const std::string victimBytes = "root:x:0:0:root:/root:/bin/sh\nonly the superuser reads this\n";

// Points the link `link` at `target` in one step, as another program would.
void pointLink(const fs::path& link, const fs::path& target) {
    const fs::path next = link.string() + ".next";
    fs::create_symlink(target, next);
    fs::rename(next, link);
}

bool isLink(const fs::path& path) {
    std::error_code error;
    return fs::is_symlink(fs::symlink_status(path, error));
}

mode_t permissionsOf(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text.empty() ? "none" : text;
}

struct Switch {
    const char* name;
    bool pointedBack;  // the link points at the database again before the run saves
};

// scratch/game holds the utility and colour files and zem3.db, a link to scratch/store/zem3.db;
// scratch/victim/passwd is the file that the link is pointed at.
class LinkSwitchedDuringTheRun : public testing::TestWithParam<Switch> {
  protected:
    void SetUp() override {
        strace = straceOrSkip();
        if (strace.empty()) {
            return;
        }
        for (const fs::path& directory : {game, store, victimDirectory}) {
            fs::create_directory(directory);
        }
        writeBytes((store / "zem3.db").string(), databaseBefore());
        ASSERT_EQ(::chmod((store / "zem3.db").c_str(), 0640), 0);
        writeBytes(victim.string(), Bytes(victimBytes.begin(), victimBytes.end()));
        ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
        writeBytes((game / "util3.dat").string(), utilityFile());
        writeBytes((game / "zem.ini").string(), Bytes(profileFile.begin(), profileFile.end()));
        writeBytes((game / "zemclr3.ini").string(),
                   Bytes(raceColorFile.begin(), raceColorFile.end()));
        fs::create_symlink(store / "zem3.db", game / "zem3.db");
    }

    // The temporary files beside the database, beside the victim and in the game directory.
    std::vector<std::string> temporaryFilesAnywhere() const {
        std::vector<std::string> names;
        for (const fs::path& directory : {store, victimDirectory, game}) {
            for (const std::string& name : temporaryFiles(directory)) {
                names.push_back((directory.filename() / name).string());
            }
        }
        return names;
    }

    std::string strace;
    ScratchDirectory scratch;
    const fs::path game = scratch.path() / "game";
    const fs::path store = scratch.path() / "store";
    const fs::path victimDirectory = scratch.path() / "victim";
    const fs::path victim = victimDirectory / "passwd";
};

TEST_P(LinkSwitchedDuringTheRun, NeitherReplacesNorReadsTheOtherFile) {
    const bool pointedBack = GetParam().pointedBack;
    DirectoryEvents gameEvents(game.string(), IN_ACCESS);
    const std::string utility = fs::canonical(game / "util3.dat").string();
    BackgroundRun tool({"/usr/bin/env", noLeakCheck(), strace, "-f", "-qq", "-o", "/dev/null", "-P",
                        utility, "-e", "trace=read,pread64,readv,preadv", "-e",
                        "inject=read,pread64,readv,preadv:delay_exit=1500000:when=1", toolPath(),
                        "3", game.string()},
                       BackgroundOutput::heldPipe);

    // The database is loaded; the first read of the utility file is held up for 1.5 s.
    ASSERT_TRUE(gameEvents.waitFor(IN_ACCESS, "util3.dat", std::chrono::seconds(30)))
        << "the run never read the utility file";
    pointLink(game / "zem3.db", victim);
    std::string seen = "not looked for";
    if (pointedBack) {
        // The run cannot get past its first write before the test reads; by then its
        // temporary file exists, wherever the run put it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (temporaryFilesAnywhere().empty() && tool.running() &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        seen = joined(temporaryFilesAnywhere());
        EXPECT_NE(seen, "none") << "no temporary file appeared while the run's output waited";
        pointLink(game / "zem3.db", store / "zem3.db");
    }
    const std::string output = tool.readOutput();
    const int status = tool.wait();
    SCOPED_TRACE("temporary file while saving: " + seen + "; output:\n" + output);

    const Bytes victimNow = contentOf(victim);
    EXPECT_TRUE(victimNow == Bytes(victimBytes.begin(), victimBytes.end()))
        << "the file that the link pointed at during the run was replaced: it holds "
        << victimNow.size() << " bytes"
        << (victimNow == databaseAfter() ? ", the new database" : "");
    EXPECT_EQ(permissionsOf(victim), 0600u) << "the victim's mode changed";
    EXPECT_TRUE(isLink(game / "zem3.db")) << "the link was replaced by a file";
    EXPECT_EQ(temporaryFilesAnywhere(), std::vector<std::string>()) << "a temporary file was left";
    const Bytes database = contentOf(store / "zem3.db");
    if (status == 0) {
        EXPECT_TRUE(database == databaseAfter()) << "status 0, but the database read is not new";
        EXPECT_EQ(permissionsOf(store / "zem3.db"), 0640u);
    } else {
        EXPECT_TRUE(pointedBack) << "status " << status
                                 << " for a link that was pointed elsewhere for good: the file "
                                    "that was read is to be replaced";
        EXPECT_EQ(status, 1);
        EXPECT_EQ(lastLine(output), "ERROR: " + (game / "zem3.db").string() +
                                        " was changed by another program during this run; it "
                                        "was left as it is");
        EXPECT_TRUE(database == databaseBefore()) << "a failed run changed the database";
    }
}

INSTANTIATE_TEST_SUITE_P(Switches, LinkSwitchedDuringTheRun,
                         testing::Values(Switch{"ToAVictimAndBack", true},
                                         Switch{"ToAVictimForGood", false}),
                         caseName);

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A relative link "zem3.db" -> "../store/zem3.db" in a game directory "game", named relative to
// a working directory below a directory that the runner may not search, so that no absolute
// path of the database can be followed: the run replaces the link's target and the link stays.
TEST(DatabaseLinks, ARelativeLinkBelowADirectoryThatTheRunnerMayNotSearch) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "running the tool as another user needs the superuser";
    }
    constexpr uid_t runner = 65534;
    constexpr gid_t runnerGroup = 65534;
    ScratchDirectory scratch;  // the superuser's alone (0700)
    ASSERT_EQ(::chmod(scratch.path().c_str(), 0700), 0);
    const fs::path work = scratch.path() / "work";
    const fs::path game = work / "game";
    const fs::path store = work / "store";
    for (const fs::path& directory : {work, game, store}) {
        fs::create_directory(directory);
        ASSERT_EQ(::chown(directory.c_str(), runner, runnerGroup), 0);
    }
    writeBytes((store / "zem3.db").string(), databaseBefore());
    writeBytes((game / "util3.dat").string(), utilityFile());
    writeBytes((game / "zem.ini").string(), Bytes(profileFile.begin(), profileFile.end()));
    writeBytes((game / "zemclr3.ini").string(), Bytes(raceColorFile.begin(), raceColorFile.end()));
    for (const fs::path& file :
         {store / "zem3.db", game / "util3.dat", game / "zem.ini", game / "zemclr3.ini"}) {
        ASSERT_EQ(::chown(file.c_str(), runner, runnerGroup), 0);
    }
    fs::create_symlink("../store/zem3.db", game / "zem3.db");

    const ScratchDirectory programPlace;
    const TargetArguments command({toolPathForEveryUser(programPlace), "3", "game"});
    const ScratchDirectory capture;
    const std::string outputPath = capture.file("stdout");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int output = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (output < 0 || ::dup2(output, 1) < 0 || ::dup2(output, 2) < 0 ||
            ::chdir(work.c_str()) != 0 || ::setgroups(0, nullptr) != 0 ||
            ::setgid(runnerGroup) != 0 || ::setuid(runner) != 0) {
            std::_Exit(125);
        }
        // The runner may not search the scratch directory above the working directory.
        if (::access(scratch.path().c_str(), X_OK) == 0) {
            std::_Exit(124);
        }
        ::execv(command.program(), command.argv());
        std::_Exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string output = readText(outputPath);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    ASSERT_NE(WEXITSTATUS(status), 124) << "the runner may search the directory above";
    ASSERT_NE(WEXITSTATUS(status), 125) << "cannot become user " << runner;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    ASSERT_TRUE(isLink(game / "zem3.db")) << "the link was replaced by a file";
    EXPECT_EQ(fs::read_symlink(game / "zem3.db"), fs::path("../store/zem3.db"));
    EXPECT_TRUE(contentOf(store / "zem3.db") == databaseAfter())
        << "the link's target is not the new database";
    EXPECT_EQ(temporaryFiles(game), std::vector<std::string>());
    EXPECT_EQ(temporaryFiles(store), std::vector<std::string>());
}

// The entries of a directory with their bytes, or with their targets for links.
std::map<std::string, std::string> snapshot(const fs::path& directory) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(directory)) {
        const fs::path path = entry.path();
        entries[path.filename().string()] =
            isLink(path) ? "-> " + fs::read_symlink(path).string() : readText(path.string());
    }
    return entries;
}

struct Chain {
    const char* name;
    int links;  // from game/zem3.db to store.db; 0: game/zem3.db is a link to itself
    bool replaced;
    const char* through;  // the directory part of each link's target: "" or "./"
    int descriptorLimit;  // on the run's open files; 0: none
};

class DatabaseBehindAChain : public testing::TestWithParam<Chain> {};

// The database named through a chain of links in the game directory: 40 links are followed,
// and the file at the end of the chain replaced with every link kept; a 41st link, or a link
// to itself, ends the run at once with "can't open", nothing changed. Links whose targets name
// a directory are followed by opening it in turn: under a limit of open files that one such
// step at a time fits, the run saves all the same.
TEST_P(DatabaseBehindAChain, IsFollowedFortyLinksDeep) {
    const Chain& chain = GetParam();
    if (chain.descriptorLimit > 0 && underAddressSanitizer) {
        GTEST_SKIP() << "the sanitizers' own files take descriptors of their own";
    }
    ScratchDirectory scratch;
    const fs::path game = scratch.path() / "game";
    fs::create_directory(game);
    writeBytes((game / "store.db").string(), databaseBefore());
    writeBytes((game / "util3.dat").string(), utilityFile());
    writeBytes((game / "zem.ini").string(), Bytes(profileFile.begin(), profileFile.end()));
    writeBytes((game / "zemclr3.ini").string(), Bytes(raceColorFile.begin(), raceColorFile.end()));
    if (chain.links == 0) {
        fs::create_symlink("zem3.db", game / "zem3.db");
    } else {
        std::string next = chain.through + std::string("store.db");
        for (int link = 1; link < chain.links; ++link) {
            const std::string name = "link" + std::to_string(link);
            fs::create_symlink(next, game / name);
            next = chain.through + name;
        }
        fs::create_symlink(next, game / "zem3.db");
    }
    std::map<std::string, std::string> before = snapshot(game);

    ProgramStart start;
    start.arguments = targetCommand({toolPath(), "3", "game"});
    if (chain.descriptorLimit > 0) {
        // Beside the limit, as many as the run inherits open beyond its three streams (a test
        // runner's, say): the shell's listing counts them, the streams and its own pipe.
        start.arguments.insert(
            start.arguments.begin(),
            {"/bin/sh", "-c",
             "inherited=$(($(ls /proc/$$/fd | wc -l) - 4)); ulimit -n $((" +
                 std::to_string(chain.descriptorLimit) + " + inherited)) && exec \"$0\" \"$@\""});
    }
    start.workingDirectory = scratch.path().string();
    start.timeoutSeconds = 20;
    const ProgramResult result = runProgram(start);

    ASSERT_FALSE(result.timedOut) << "the run did not end";
    std::map<std::string, std::string> after = snapshot(game);
    if (chain.replaced) {
        EXPECT_EQ(result.exitStatus, 0) << result.output;
        EXPECT_TRUE(contentOf(game / "store.db") == databaseAfter())
            << "the end of the chain is not the new database";
        before.erase("store.db");
        after.erase("store.db");
    } else {
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.output, "ERROR: can't open game/zem3.db\n");
    }
    EXPECT_EQ(after, before) << "the links or the other files changed";
}

INSTANTIATE_TEST_SUITE_P(
    Chains, DatabaseBehindAChain,
    testing::Values(Chain{"FortyLinks", 40, true, "", 0}, Chain{"FortyOneLinks", 41, false, "", 0},
                    Chain{"ALinkToItself", 0, false, "", 0},
                    // Seven: the fewest that a run saves with, its three streams among them.
                    Chain{"FortyLinksThroughDirectoriesUnderALimitOfOpenFiles", 40, true, "./", 7}),
    caseName);

// The game directory named through a link "g" -> "real", pointed at a copy "copy" of it after
// the database was loaded (the first read of the utility file is held up meanwhile): the run
// saves into the directory that it read, and leaves the copy exactly as it was.
TEST(DatabaseLinks, ADirectorySwitchedAfterLoadingKeepsTheSaveInTheDirectoryRead) {
    const std::string strace = straceOrSkip();
    if (strace.empty()) {
        return;
    }
    ScratchDirectory scratch;
    const fs::path real = scratch.path() / "real";
    const fs::path copy = scratch.path() / "copy";
    for (const fs::path& directory : {real, copy}) {
        fs::create_directory(directory);
        writeBytes((directory / "zem3.db").string(), databaseBefore());
        writeBytes((directory / "util3.dat").string(), utilityFile());
        writeBytes((directory / "zem.ini").string(), Bytes(profileFile.begin(), profileFile.end()));
        writeBytes((directory / "zemclr3.ini").string(),
                   Bytes(raceColorFile.begin(), raceColorFile.end()));
    }
    const fs::path link = scratch.path() / "g";
    fs::create_directory_symlink("real", link);
    const std::map<std::string, std::string> copyBefore = snapshot(copy);

    DirectoryEvents realEvents(real.string(), IN_ACCESS);
    BackgroundRun tool({"/usr/bin/env", noLeakCheck(), strace, "-f", "-qq", "-o", "/dev/null", "-P",
                        (real / "util3.dat").string(), "-e", "trace=read,pread64,readv,preadv",
                        "-e", "inject=read,pread64,readv,preadv:delay_exit=1500000:when=1",
                        toolPath(), "3", link.string()},
                       BackgroundOutput::pipe);
    ASSERT_TRUE(realEvents.waitFor(IN_ACCESS, "util3.dat", std::chrono::seconds(30)))
        << "the run never read the utility file";
    pointLink(link, "copy");
    const std::string output = tool.readOutput();
    const int status = tool.wait();
    SCOPED_TRACE("output:\n" + output);

    EXPECT_EQ(status, 0);
    EXPECT_TRUE(contentOf(real / "zem3.db") == databaseAfter())
        << "the directory that was read does not hold the new database";
    EXPECT_EQ(snapshot(copy), copyBefore) << "the run created, changed or removed in the copy";
    EXPECT_EQ(temporaryFiles(real), std::vector<std::string>());
}

struct Protection {
    const char* name;
    const char* setting;  // what fs.protected_symlinks reads in the run
    bool followed;        // another user's link in a sticky directory
};

class LinkProtectionOfTheSystem : public testing::TestWithParam<Protection> {};

// A sticky directory that all may write, as /tmp, with the game's files and zem3.db a link of
// another user's to the runner's database elsewhere: where the system protects such links, the
// run does not follow it either ("can't open"), though it reads the link itself; a link of the
// runner's own there is followed. The run sees the setting as a file holding it, bound over the
// system's in a mount namespace of its own, whatever the machine's setting is.
TEST_P(LinkProtectionOfTheSystem, DecidesWhetherAnotherUsersLinkIsFollowed) {
    const Protection& protection = GetParam();
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a link to another user and mounting need the superuser";
    }
    ScratchDirectory scratch;
    const fs::path shared = scratch.path() / "shared";
    const fs::path store = scratch.path() / "store";
    fs::create_directory(shared);
    fs::create_directory(store);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    writeBytes((store / "zem3.db").string(), databaseBefore());
    writeBytes((shared / "util3.dat").string(), utilityFile());
    writeBytes((shared / "zem.ini").string(), Bytes(profileFile.begin(), profileFile.end()));
    writeBytes((shared / "zemclr3.ini").string(),
               Bytes(raceColorFile.begin(), raceColorFile.end()));
    fs::create_symlink(store / "zem3.db", shared / "zem3.db");
    ASSERT_EQ(::lchown((shared / "zem3.db").c_str(), 64101, 64101), 0);
    const std::string setting = scratch.file("protected_symlinks");
    writeBytes(setting,
               Bytes(protection.setting, protection.setting + std::strlen(protection.setting)));

    std::string unshare;
    for (const char* place : {"/usr/bin/unshare", "/bin/unshare"}) {
        if (unshare.empty() && ::access(place, X_OK) == 0) {
            unshare = place;
        }
    }
    if (unshare.empty()) {
        GTEST_SKIP() << "unshare, which makes a mount namespace, is missing";
    }
    const auto run = [&] {
        ProgramStart start;
        start.arguments = {unshare,
                           "-m",
                           "--propagation",
                           "private",
                           "/bin/sh",
                           "-c",
                           "mount --bind \"$0\" /proc/sys/fs/protected_symlinks 2>/dev/null || "
                           "exit 125; exec \"$@\"",
                           setting};
        for (const std::string& word : targetCommand({toolPath(), "3", "shared"})) {
            start.arguments.push_back(word);
        }
        start.workingDirectory = scratch.path().string();
        start.timeoutSeconds = 20;
        return runProgram(start);
    };
    const ProgramResult first = run();
    ASSERT_FALSE(first.timedOut) << "the run did not end";
    if (first.exitStatus == 125 || (first.exitStatus == 1 && first.output.empty())) {
        GTEST_SKIP() << "cannot bind a file over the setting in a mount namespace here: "
                     << first.errorOutput;
    }
    if (protection.followed) {
        EXPECT_EQ(first.exitStatus, 0) << first.output;
        EXPECT_TRUE(contentOf(store / "zem3.db") == databaseAfter());
    } else {
        EXPECT_EQ(first.exitStatus, 1) << first.output;
        EXPECT_EQ(first.output, "ERROR: can't open shared/zem3.db\n");
        EXPECT_TRUE(contentOf(store / "zem3.db") == databaseBefore());
    }
    EXPECT_EQ(temporaryFiles(store), std::vector<std::string>());
    EXPECT_TRUE(isLink(shared / "zem3.db"));

    ASSERT_EQ(::lchown((shared / "zem3.db").c_str(), 0, 0), 0);
    writeBytes((store / "zem3.db").string(), databaseBefore());
    const ProgramResult own = run();
    EXPECT_EQ(own.exitStatus, 0) << own.output;
    EXPECT_TRUE(contentOf(store / "zem3.db") == databaseAfter());
    EXPECT_TRUE(isLink(shared / "zem3.db"));
}

INSTANTIATE_TEST_SUITE_P(Settings, LinkProtectionOfTheSystem,
                         testing::Values(Protection{"Protected", "1\n", false},
                                         Protection{"ProtectedWithAHigherValue", "2\n", false},
                                         Protection{"Unprotected", "0\n", true}),
                         caseName);

}  // namespace

#endif
