// Saves that the system is certain to refuse are refused before the temporary file is
// created, with "can't create" and the database as it was: a database of another user in a
// sticky directory of a third, run by a user who owns neither and may not override that; a
// database that is a mount point (a file bind-mounted over it); an append-only game directory
// that the runner may write and search but not read (held as a place alone); a database file
// that is append-only. Each of them failed only at the rename, after the whole temporary file
// was written, as "write error".
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/faulty_platform.h"
#include "support/memory_game.h"
#include "support/target_command.h"

#if defined(__linux__)
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/append_only_attribute.h"
#include "support/run_program.h"
#include "support/system_extras.h"
#endif

namespace {

using namespace robustness;

// In memory: a database that the file system says cannot be replaced is never written.
TEST(ReplaceRefused, NothingIsCreatedForADatabaseThatCannotBeReplaced) {
    MemoryFileSystem files;
    putGame(files, databaseBefore(), utilityFile());
    files.refuseReplacing(inGame("zem3.db"));
    FaultyPlatform faults(files.platform());

    const MemoryRun run = runGame(faults.platform());
    EXPECT_EQ(run.failure, "can't create " + inGame("zem3.db"));
    for (const std::string& operation : faults.operations()) {
        EXPECT_NE(operation, "create") << "a temporary file was created";
    }
    EXPECT_TRUE(files.bytes(inGame("zem3.db")) == databaseBefore());
    EXPECT_EQ(files.entries(memoryGame), gameFiles);
}

#if defined(__linux__)

namespace fs = std::filesystem;

constexpr uid_t databaseOwner = 64101;
constexpr uid_t runner = 64102;

// Watches a directory for every entry created or moved into it, from construction on.
class Creations {
  public:
    explicit Creations(const fs::path& directory)
        : watcher(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (watcher >= 0) {
            ::inotify_add_watch(watcher, directory.c_str(), IN_CREATE | IN_MOVED_TO);
        }
    }
    ~Creations() {
        if (watcher >= 0) {
            ::close(watcher);
        }
    }
    Creations(const Creations&) = delete;
    Creations& operator=(const Creations&) = delete;

    bool watching() const { return watcher >= 0; }
    // The names of the entries created since construction.
    std::vector<std::string> names() {
        std::vector<std::string> created;
        alignas(struct inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(watcher, buffer, sizeof buffer);
            if (got <= 0) {
                return created;
            }
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
                if (event->len > 0) {
                    created.emplace_back(event->name);
                }
                at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
            }
        }
    }

  private:
    int watcher;
};

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct RunAs {
    int status = -1;  // the exit status, or 128 + signal
    std::string output;
};

// Runs `program 3 game` in `work` as `user` (in the group of that number), output caught.
RunAs runAs(uid_t user, const std::string& program, const fs::path& work) {
    const ScratchDirectory capture;
    const std::string outputPath = capture.file("output");
    const TargetArguments command({program, "3", "game"});
    RunAs result;
    const pid_t child = ::fork();
    if (child < 0) {
        return result;
    }
    if (child == 0) {
        const int output = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (output < 0 || ::dup2(output, 1) < 0 || ::dup2(output, 2) < 0 ||
            ::chdir(work.c_str()) != 0 || ::setgroups(0, nullptr) != 0 ||
            ::setgid(static_cast<gid_t>(user)) != 0 || ::setuid(user) != 0) {
            std::_Exit(125);
        }
        ::execv(command.program(), command.argv());
        std::_Exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.output = readText(outputPath);
    return result;
}

// The game in `game`, every file readable by all; the database of `owner`, writable by all.
void writeSharedGame(const fs::path& game, uid_t owner) {
    writeBytes((game / "zem3.db").string(), databaseBefore());
    writeBytes((game / "util3.dat").string(), utilityFile());
    writeBytes((game / "zem.ini").string(), Bytes(profileFile.begin(), profileFile.end()));
    writeBytes((game / "zemclr3.ini").string(), Bytes(raceColorFile.begin(), raceColorFile.end()));
    for (const char* name : {"zem3.db", "util3.dat", "zem.ini", "zemclr3.ini"}) {
        ::chmod((game / name).c_str(), 0666);
        ::chown((game / name).c_str(), owner, static_cast<gid_t>(owner));
    }
}

std::vector<std::string> sortedEntries(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A game directory "game" below the scratch directory, which every user may search.
fs::path makeGameDirectory(const ScratchDirectory& scratch) {
    EXPECT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
    const fs::path game = scratch.path() / "game";
    fs::create_directory(game);
    return game;
}

// What a save refused before it begins leaves: status 1 and "can't create", no file ever
// created in the game directory, `database` as it was and the directory's entries as before.
void expectRefusedAhead(int status, const std::string& output, Creations& creations,
                        const fs::path& game, const fs::path& database) {
    EXPECT_EQ(status, 1) << output;
    EXPECT_EQ(lastLine(output), "ERROR: can't create game/zem3.db") << output;
    EXPECT_EQ(creations.names(), std::vector<std::string>()) << "a file was created";
    EXPECT_TRUE(contentOf(database) == databaseBefore()) << "the database changed";
    EXPECT_EQ(sortedEntries(game), gameFiles);
}

// A sticky directory that all may write, of the superuser's; the database of one user,
// writable by all; the run by a third, who owns neither.
TEST(ReplaceRefused, AnotherUsersDatabaseInAStickyDirectory) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "running the tool as other users needs the superuser";
    }
    ScratchDirectory scratch;
    const fs::path game = makeGameDirectory(scratch);
    ASSERT_EQ(::chmod(game.c_str(), 01777), 0);
    writeSharedGame(game, databaseOwner);
    const ScratchDirectory programPlace;
    const std::string program = toolPathForEveryUser(programPlace);

    Creations creations(game);
    ASSERT_TRUE(creations.watching());
    const RunAs run = runAs(runner, program, scratch.path());

    ASSERT_NE(run.status, 125) << "cannot become user " << runner;
    expectRefusedAhead(run.status, run.output, creations, game, game / "zem3.db");
}

// The owner of a sticky directory may replace any entry in it: the run by that user saves
// another user's database there.
TEST(ReplaceRefused, TheStickyDirectorysOwnerReplacesAnotherUsersDatabase) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "running the tool as other users needs the superuser";
    }
    ScratchDirectory scratch;
    const fs::path game = makeGameDirectory(scratch);
    ASSERT_EQ(::chown(game.c_str(), runner, static_cast<gid_t>(runner)), 0);
    ASSERT_EQ(::chmod(game.c_str(), 01777), 0);
    writeSharedGame(game, databaseOwner);
    const ScratchDirectory programPlace;
    const std::string program = toolPathForEveryUser(programPlace);

    const RunAs run = runAs(runner, program, scratch.path());

    ASSERT_NE(run.status, 125) << "cannot become user " << runner;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(contentOf(game / "zem3.db") == databaseAfter()) << "the database was not saved";
    EXPECT_EQ(sortedEntries(game), gameFiles);
}

// The same refusal for the superuser without the capability to act as any file's owner
// (CAP_FOWNER): the database of one user in a sticky directory of another's.
TEST(ReplaceRefused, AnotherUsersDatabaseInAThirdUsersStickyDirectoryWithoutCapFowner) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving files to other users needs the superuser";
    }
    if (!linuxExtras) {
        GTEST_SKIP() << withoutLinuxExtras << ": the superuser's capabilities are not read";
    }
    std::string capsh;
    for (const char* place : {"/usr/sbin/capsh", "/sbin/capsh", "/usr/bin/capsh"}) {
        if (capsh.empty() && ::access(place, X_OK) == 0) {
            capsh = place;
        }
    }
    if (capsh.empty()) {
        GTEST_SKIP() << "capsh, which drops a capability, is missing";
    }
    ScratchDirectory scratch;
    const fs::path game = makeGameDirectory(scratch);
    ASSERT_EQ(::chown(game.c_str(), runner, static_cast<gid_t>(runner)), 0);
    ASSERT_EQ(::chmod(game.c_str(), 01777), 0);
    writeSharedGame(game, databaseOwner);

    Creations creations(game);
    ASSERT_TRUE(creations.watching());
    ProgramStart start;
    // 125 when the capability is still there. The tool's command (through the emulator of a
    // cross build) is "$0" and what follows capsh's path.
    const std::vector<std::string> tool = targetCommand({toolPath()});
    start.arguments = {
        capsh,
        "--drop=cap_fowner",
        "--",
        "-c",
        "\"$1\" --has-p=cap_fowner 2>/dev/null && exit 125; shift; exec \"$0\" \"$@\" 3 game",
        tool.front(),
        capsh};
    start.arguments.insert(start.arguments.end(), tool.begin() + 1, tool.end());
    start.workingDirectory = scratch.path().string();
    start.timeoutSeconds = 20;
    const ProgramResult result = runProgram(start);

    ASSERT_FALSE(result.timedOut) << "the run did not end";
    if (result.exitStatus == 125 || (result.exitStatus != 1 && result.output.empty())) {
        GTEST_SKIP() << "cannot drop CAP_FOWNER here: " << result.errorOutput;
    }
    expectRefusedAhead(result.exitStatus, result.output, creations, game, game / "zem3.db");
    struct stat status {};
    ASSERT_EQ(::stat((game / "zem3.db").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, databaseOwner);
    EXPECT_EQ(status.st_mode & 07777, 0666u);
}

// The same directory, run by the database's owner: the save goes through.
TEST(ReplaceRefused, TheOwnerOfTheDatabaseInAStickyDirectorySaves) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "running the tool as another user needs the superuser";
    }
    ScratchDirectory scratch;
    const fs::path game = makeGameDirectory(scratch);
    ASSERT_EQ(::chmod(game.c_str(), 01777), 0);
    writeSharedGame(game, runner);
    const ScratchDirectory programPlace;
    const std::string program = toolPathForEveryUser(programPlace);

    const RunAs run = runAs(runner, program, scratch.path());

    ASSERT_NE(run.status, 125) << "cannot become user " << runner;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(contentOf(game / "zem3.db") == databaseAfter());
    EXPECT_EQ(sortedEntries(game), gameFiles);
}

// A file bind-mounted over the database: the rename over a mount point would fail.
TEST(ReplaceRefused, ADatabaseThatIsAMountPoint) {
    if (!linuxExtras) {
        GTEST_SKIP() << withoutLinuxExtras << ": no mount point told ahead";
    }
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a bind mount needs the superuser";
    }
    ScratchDirectory scratch;
    const fs::path game = scratch.path() / "game";
    fs::create_directory(game);
    writeSharedGame(game, 0);
    writeBytes((scratch.path() / "mounted.db").string(), databaseBefore());
    if (::mount((scratch.path() / "mounted.db").c_str(), (game / "zem3.db").c_str(), nullptr,
                MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "cannot bind-mount a file here: " << std::strerror(errno);
    }
    struct Unmount {
        fs::path where;
        ~Unmount() { ::umount2(where.c_str(), MNT_DETACH); }
    } unmount{game / "zem3.db"};

    Creations creations(game);
    ASSERT_TRUE(creations.watching());
    const ToolResult result = runTool({"3", "game"}, scratch.path().string());

    expectRefusedAhead(result.exitStatus, result.output, creations, game,
                       scratch.path() / "mounted.db");
}

// A database kept append-only (chattr +a) in a plain game directory: it may be neither removed
// nor renamed over. The attribute needs a file system that has it (ext4 has, tmpfs has not):
// the game is made in the temporary directory, else in the working directory (the build tree
// under CTest).
TEST(ReplaceRefused, AnAppendOnlyDatabase) {
    if (!linuxExtras) {
        GTEST_SKIP() << withoutLinuxExtras << ": no append-only check ahead";
    }
    if (::geteuid() != 0) {
        GTEST_SKIP() << "chattr +a needs the superuser";
    }
    ScratchDirectory scratch;
    const fs::path inWorkingDirectory =
        fs::current_path() / ("append-only-database-" + std::to_string(::getpid()));
    struct RemoveAfter {
        fs::path where;
        ~RemoveAfter() {
            std::error_code ignored;
            fs::remove_all(where, ignored);
        }
    } removeAfter{inWorkingDirectory};
    struct ClearAttribute {
        fs::path where;
        ~ClearAttribute() {
            if (!where.empty()) {
                setAppendOnly(where, AppendOnly::clear);
            }
        }
    } clear;
    std::string refusals;
    fs::path place;
    for (const fs::path& tried : {scratch.path(), inWorkingDirectory}) {
        std::error_code error;
        fs::create_directories(tried / "game", error);
        if (error) {
            refusals += "\n  " + tried.string() + ": " + error.message();
            continue;
        }
        writeSharedGame(tried / "game", 0);
        const int refused = setAppendOnly(tried / "game" / "zem3.db", AppendOnly::set);
        if (refused == 0) {
            place = tried;
            clear.where = tried / "game" / "zem3.db";
            break;
        }
        refusals += "\n  " + tried.string() + ": " + std::strerror(refused);
    }
    if (place.empty()) {
        GTEST_SKIP() << "chattr +a was refused for a file in every place tried:" << refusals;
    }
    const fs::path game = place / "game";

    Creations creations(game);
    ASSERT_TRUE(creations.watching());
    const ToolResult result = runTool({"3", "game"}, place.string());

    expectRefusedAhead(result.exitStatus, result.output, creations, game, game / "zem3.db");
}

// An append-only game directory of mode 0333: the runner may write and search it but not
// read it, so the run holds it as a place alone, and still refuses it ahead.
TEST(ReplaceRefused, AnAppendOnlyDirectoryThatTheRunnerMayNotRead) {
    if (!linuxExtras) {
        GTEST_SKIP() << withoutLinuxExtras << ": no append-only check ahead";
    }
    if (::geteuid() != 0) {
        GTEST_SKIP() << "running the tool as another user needs the superuser";
    }
    ScratchDirectory scratch;
    const fs::path game = makeGameDirectory(scratch);
    writeSharedGame(game, runner);
    ASSERT_EQ(::chmod((game / "zem3.db").c_str(), 0644), 0);
    ASSERT_EQ(::chmod(game.c_str(), 0333), 0);  // before the attribute, which forbids it
    const int refused = setAppendOnly(game, AppendOnly::set);
    if (refused != 0) {
        GTEST_SKIP() << "chattr +a was refused for " << game << ": " << std::strerror(refused);
    }
    struct ClearAttribute {
        fs::path where;
        ~ClearAttribute() { setAppendOnly(where, AppendOnly::clear); }
    } clear{game};
    const ScratchDirectory programPlace;
    const std::string program = toolPathForEveryUser(programPlace);

    Creations creations(game);
    ASSERT_TRUE(creations.watching());
    const RunAs run = runAs(runner, program, scratch.path());

    ASSERT_NE(run.status, 125) << "cannot become user " << runner;
    expectRefusedAhead(run.status, run.output, creations, game, game / "zem3.db");
}

#endif

}  // namespace
