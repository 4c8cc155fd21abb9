// What the replaced database carries beside its content: the built tool gives the new file
// the old one's owner, group, permission bits, access list and extended attributes; and when
// it cannot read the old file's attributes at all, it replaces nothing.
#if defined(__linux__)

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/background_run.h"
#include "support/case_name.h"
#include "support/robustness_support.h"
#include "support/system_extras.h"
#include "support/target_command.h"

namespace {

using namespace robustness;

constexpr uid_t otherUser = 1234;
constexpr gid_t otherGroup = 5678;

// An access list in the form the kernel keeps it in "system.posix_acl_access": version 2,
// then entries of tag, permissions and id, sorted by tag. Owner rw, the listed user rw, owning
// group r, mask rw, others nothing.
Bytes accessList(std::uint32_t listedUser) {
    const std::uint32_t anyone = 0xFFFFFFFFu;
    const auto entry = [](std::uint16_t tag, std::uint16_t permissions, std::uint32_t id) {
        return ByteWriter().u16(tag).u16(permissions).u32(id).result();
    };
    return concat({ByteWriter().u32(2).result(), entry(0x01, 6, anyone), entry(0x02, 6, listedUser),
                   entry(0x04, 4, anyone), entry(0x10, 6, anyone), entry(0x20, 0, anyone)});
}

std::optional<Bytes> attribute(const std::string& path, const char* name) {
    Bytes value(65536);
    const ssize_t size = ::getxattr(path.c_str(), name, value.data(), value.size());
    if (size < 0) {
        return std::nullopt;
    }
    value.resize(static_cast<std::size_t>(size));
    return value;
}

TEST(FileAttributes, OwnerGroupAccessListAndExtendedAttributesAreKept) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another user needs the superuser";
    }
    ScratchDirectory game;
    writeGame(game, databaseBefore(), utilityFile());
    const std::string database = game.file("zem3.db");
    ASSERT_EQ(::chown(database.c_str(), otherUser, otherGroup), 0);
    ASSERT_EQ(::chmod(database.c_str(), 0640), 0);
    const std::string note = "kept by the player";
    if (::setxattr(database.c_str(), "user.zem10k.note", note.data(), note.size(), 0) != 0) {
        GTEST_SKIP() << "the file system holds no extended attributes: " << std::strerror(errno);
    }
    const Bytes list = accessList(otherUser);
    if (::setxattr(database.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) != 0) {
        GTEST_SKIP() << "the file system holds no access lists: " << std::strerror(errno);
    }
    struct stat before {};
    ASSERT_EQ(::stat(database.c_str(), &before), 0);

    const ToolResult result = runTool({"3", game.path().string()});
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    ASSERT_TRUE(game.read("zem3.db") == databaseAfter());

    struct stat after {};
    ASSERT_EQ(::stat(database.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "the database was not replaced";
    EXPECT_EQ(after.st_uid, otherUser);
    EXPECT_EQ(after.st_gid, otherGroup);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(game.entries(), gameFiles);
    if (!accessListsKept) {
        GTEST_SKIP() << withoutAccessLists;
    }
    EXPECT_EQ(attribute(database, "system.posix_acl_access"), list);
    if (!linuxExtras) {
        GTEST_SKIP() << withoutLinuxExtras << ": no extended attribute is copied";
    }
    EXPECT_EQ(attribute(database, "user.zem10k.note"), Bytes(note.begin(), note.end()));
}

// Whether `user`, in `group` alone, may open the file for writing: true or false, or none when
// the test cannot become that user.
std::optional<bool> mayWriteAs(const std::string& path, uid_t user, gid_t group) {
    const pid_t child = ::fork();
    if (child < 0) {
        return std::nullopt;
    }
    if (child == 0) {
        const gid_t groups[] = {group};
        if (::setgroups(1, groups) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0) {
            std::_Exit(125);
        }
        const int file = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
        std::_Exit(file >= 0 ? 0 : errno == EACCES ? 1 : 126);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 1)) {
        return std::nullopt;
    }
    return WEXITSTATUS(status) == 0;
}

// A database whose access list lets one more user write it, as `setfacl -m u:65534:rw` makes
// it of a file of mode 0640: group r--, mask rw-, so that the mode shows rw- in the group bits.
// After the run the list is the same, so a member of the file's group may still not write it,
// and user 65534 still may.
TEST(FileAttributes, TheAccessListStillRefusesAGroupMember) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another user needs the superuser";
    }
    constexpr uid_t listed = 65534;
    constexpr uid_t groupMember = 4321;
    ScratchDirectory game;
    writeGame(game, databaseBefore(), utilityFile());
    ASSERT_EQ(::chmod(game.path().c_str(), 0755), 0);
    const std::string database = game.file("zem3.db");
    ASSERT_EQ(::chown(database.c_str(), otherUser, otherGroup), 0);
    const Bytes list = accessList(listed);
    if (::setxattr(database.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) != 0) {
        GTEST_SKIP() << "the file system holds no access lists: " << std::strerror(errno);
    }
    struct stat before {};
    ASSERT_EQ(::stat(database.c_str(), &before), 0);
    ASSERT_EQ(before.st_mode & 07777, 0660u) << "the group bits do not show the list's mask";
    ASSERT_EQ(mayWriteAs(database, groupMember, otherGroup), std::optional<bool>(false));
    ASSERT_EQ(mayWriteAs(database, listed, listed), std::optional<bool>(true));
    if (!accessListsKept) {
        GTEST_SKIP() << withoutAccessLists;
    }

    const ToolResult result = runTool({"3", game.path().string()});
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    ASSERT_TRUE(game.read("zem3.db") == databaseAfter());

    struct stat after {};
    ASSERT_EQ(::stat(database.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "the database was not replaced";
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(attribute(database, "system.posix_acl_access"), list);
    EXPECT_EQ(mayWriteAs(database, groupMember, otherGroup), std::optional<bool>(false))
        << "a member of the file's group may write the new database";
    EXPECT_EQ(mayWriteAs(database, listed, listed), std::optional<bool>(true))
        << "the user whom the list lets write may not";
    EXPECT_EQ(game.entries(), gameFiles);
}

// A member of the database's group, not its owner, runs the tool on a group-writable
// database: the new file cannot be given to the old owner, but it keeps the group, so the rest
// of the group may still use it.
TEST(FileAttributes, AGroupMemberKeepsTheGroup) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "running the tool as another user needs the superuser";
    }
    constexpr uid_t member = 65534;
    constexpr gid_t memberOwnGroup = 65534;
    ScratchDirectory game;
    writeGame(game, databaseBefore(), utilityFile());
    const std::string database = game.file("zem3.db");
    ASSERT_EQ(::chown(database.c_str(), otherUser, otherGroup), 0);
    ASSERT_EQ(::chmod(database.c_str(), 0660), 0);
    ASSERT_EQ(::chmod(game.path().c_str(), 0777), 0);

    const ScratchDirectory programPlace;
    const std::string program = toolPathForEveryUser(programPlace);
    const std::string directory = game.path().string();
    const TargetArguments command({program, "3", directory});
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const gid_t groups[] = {otherGroup};
        const int nothing = ::open("/dev/null", O_RDWR);
        if (nothing < 0 || ::dup2(nothing, 1) < 0 || ::setgroups(1, groups) != 0 ||
            ::setgid(memberOwnGroup) != 0 || ::setuid(member) != 0) {
            std::_Exit(125);
        }
        ::execv(command.program(), command.argv());
        std::_Exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(game.read("zem3.db") == databaseAfter());

    struct stat after {};
    ASSERT_EQ(::stat(database.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, member);
    EXPECT_EQ(after.st_gid, otherGroup) << "the group changed to the runner's";
    EXPECT_EQ(after.st_mode & 07777, 0660u);
    EXPECT_EQ(game.entries(), gameFiles);
}

// Whether strace can trace and inject here (ptrace may be forbidden in a container).
bool straceWorks() {
    return std::system("strace -qq -o /dev/null -e inject=getpid:retval=1 /bin/true 2>/dev/null") ==
           0;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct FailingCall {
    const char* name;
    const char* calls;  // the system calls on the database that fail, one each run
    const char* error;  // as strace names the errno
    // Whether the calls on the database's directory count too: a call relative to the held
    // directory names the file by its entry alone, which strace matches by the directory.
    bool inTheDirectory;
    // Whether the failure is one of a file system without the feature, which the save passes
    // over: every one of the calls fails, in one run, and the run saves.
    bool passedOver = false;
    // Whether only Linux's extras make the calls (the portable build makes none of them).
    bool linuxExtrasOnly = false;
    // The extended attribute that the database has, which the save copies; none when null.
    const char* attribute = nullptr;
    // Whether the calls are on the new file (the copy's), which strace is not told to match.
    bool onTheNewFile = false;
};

class FailingCallOnTheDatabase : public testing::TestWithParam<FailingCall> {};

// Each call in turn on the database of one kind (reading its attributes by name or by
// descriptor, opening it) fails with the given error. A run either ends with status 1 and the
// old database exactly as it was, with its owner, group and mode, or, when the failed call was
// one it can do without, replaces the database and keeps them; and the call before the
// temporary file is made (the save's look at the old file) ends the run with "can't create".
// A failure that a file system without the feature gives (no extended attributes) is passed
// over: with every such call failing, the run saves.
TEST_P(FailingCallOnTheDatabase, LeavesItAsItWasOrKeepsItsAttributes) {
    if (underEmulator()) {
        GTEST_SKIP() << underEmulatorReason(emulatorHidesCallsFromStrace);
    }
    if (!straceWorks()) {
        GTEST_SKIP() << "strace is missing or may not trace here";
    }
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving the database to another user needs the superuser";
    }
    if (GetParam().linuxExtrasOnly && !linuxExtras) {
        GTEST_SKIP() << withoutLinuxExtras << ": the calls are not made";
    }
    const std::string calls = GetParam().calls;
    const bool passedOver = GetParam().passedOver;
    bool canNotCreate = false;
    int injected = 0;
    for (int call = 1; call <= (passedOver ? 1 : 12); ++call) {
        SCOPED_TRACE("failing call " + std::to_string(call));
        ScratchDirectory game;
        writeGame(game, databaseBefore(), utilityFile());
        const std::string database = game.file("zem3.db");
        ASSERT_EQ(::chown(database.c_str(), otherUser, otherGroup), 0);
        ASSERT_EQ(::chmod(database.c_str(), 0600), 0);
        if (GetParam().attribute != nullptr &&
            ::setxattr(database.c_str(), GetParam().attribute, "kept", 4, 0) != 0) {
            GTEST_SKIP() << "this file system keeps no attribute " << GetParam().attribute << ": "
                         << std::strerror(errno);
        }
        const std::string trace = game.file("trace");
        // LeakSanitizer cannot work under a tracer and would fail the run at its end.
        std::vector<std::string> arguments = {
            "/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "-o", trace};
        if (!GetParam().onTheNewFile) {
            arguments.insert(arguments.end(), {"-P", database});
        }
        if (GetParam().inTheDirectory) {
            arguments.insert(arguments.end(), {"-P", game.path().string()});
        }
        arguments.insert(arguments.end(),
                         {"-e", "trace=" + calls, "-e",
                          "inject=" + calls + ":error=" + GetParam().error +
                              ":when=" + std::to_string(call) + (passedOver ? "+" : ""),
                          toolPath(), "3", game.path().string()});
        BackgroundRun tool(arguments, BackgroundOutput::pipe);
        const std::string output = tool.readOutput();
        const int status = tool.wait();
        const bool wasInjected = readText(trace).find("(INJECTED)") != std::string::npos;
        std::filesystem::remove(trace);
        if (!wasInjected) {
            EXPECT_EQ(status, 0) << output;
            break;
        }
        ++injected;
        struct stat after {};
        ASSERT_EQ(::stat(database.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, 0600u) << "the permission bits changed";
        EXPECT_EQ(after.st_uid, otherUser) << "the owner changed";
        EXPECT_EQ(after.st_gid, otherGroup) << "the group changed";
        if (passedOver) {
            EXPECT_EQ(status, 0) << output;
        }
        if (status == 0) {
            EXPECT_TRUE(game.read("zem3.db") == databaseAfter());
        } else {
            EXPECT_EQ(status, 1) << output;
            EXPECT_EQ(lastLine(output).rfind("ERROR: ", 0), 0u) << output;
            EXPECT_TRUE(game.read("zem3.db") == databaseBefore()) << "the database changed";
        }
        canNotCreate = canNotCreate || lastLine(output) == "ERROR: can't create " + database;
        EXPECT_EQ(game.entries(), gameFiles);
    }
    EXPECT_GT(injected, 0) << "no call was made to fail";
    if (!passedOver) {
        EXPECT_TRUE(canNotCreate) << "no run ended with \"can't create\"";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, FailingCallOnTheDatabase,
    testing::Values(FailingCall{"ReadingTheAttributes", "stat,lstat,fstat,newfstatat,statx", "EIO",
                                false},
                    FailingCall{"OpeningWithAnInputOutputError", "open,openat", "EIO", true},
                    FailingCall{"OpeningRefused", "open,openat", "EACCES", true},
                    // A file system without extended attributes.
                    FailingCall{"ListingTheExtendedAttributesUnsupported", "flistxattr",
                                "EOPNOTSUPP", false, true, true},
                    // Another program removes the attribute between the listing and the read.
                    FailingCall{"AnAttributeRemovedAsItIsRead", "fgetxattr", "ENODATA", false, true,
                                true, "user.zem10k"},
                    // The new file on a file system without extended attributes.
                    FailingCall{"CopyingTheAttributesUnsupported", "fsetxattr", "EOPNOTSUPP", false,
                                true, true, "user.zem10k", true},
                    // An attribute that the system keeps for itself, which this user may not set.
                    FailingCall{"CopyingASystemsAttributeRefused", "fsetxattr", "EPERM", false,
                                true, true, "security.zem10k", true}),
    caseName);

}  // namespace

#endif
