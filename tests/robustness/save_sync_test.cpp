// The syncs that make a save durable, seen on the built tool's system calls under strace: the
// temporary file's descriptor is synced before the rename, and after the rename the
// descriptor of the game directory that the run holds, so that status 0 means the new
// database is on the disk under its name. The directory is synced through that descriptor and
// never found again by its name: a game directory that is moved away right after the rename,
// a FIFO put in its place, does not hold the run up.
#if defined(__linux__)

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/directory_events.h"
#include "support/robustness_support.h"
#include "support/run_program.h"
#include "support/strace_run.h"
#include "support/strace_skip.h"
#include "support/system_extras.h"

namespace {

using namespace robustness;
namespace fs = std::filesystem;

// One line of strace's log: the call's name, its arguments as strace prints them, and its
// result (-1 for a failed call).
struct Call {
    std::string line;
    std::string name;
    std::string arguments;
    long long result = -1;
};

std::optional<Call> parseCall(std::string line) {
    // "1234 name(arguments) = result ..." under -f; strace pads a short process id with
    // blanks ("123   name").
    const std::size_t pidEnd = line.find_first_not_of("0123456789");
    if (pidEnd != std::string::npos && pidEnd > 0 && line[pidEnd] == ' ') {
        const std::size_t nameBegin = line.find_first_not_of(' ', pidEnd);
        line = nameBegin == std::string::npos ? std::string() : line.substr(nameBegin);
    }
    // strace pads a short call with blanks before its " = ".
    const std::size_t open = line.find('(');
    const std::size_t equals = line.rfind(" = ");
    const std::size_t close =
        equals == std::string::npos ? equals : line.find_last_not_of(' ', equals);
    if (open == std::string::npos || close == std::string::npos || close < open ||
        line[close] != ')' || line.find("<unfinished") != std::string::npos) {
        return std::nullopt;
    }
    Call call;
    call.line = line;
    call.name = line.substr(0, open);
    call.arguments = line.substr(open + 1, close - open - 1);
    try {
        call.result = std::stoll(line.substr(equals + 3));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return call;
}

// The first quoted string among a call's arguments.
std::string quotedPath(const std::string& arguments) {
    const std::size_t begin = arguments.find('"');
    const std::size_t end = begin == std::string::npos ? begin : arguments.find('"', begin + 1);
    return end == std::string::npos ? "" : arguments.substr(begin + 1, end - begin - 1);
}

// The leading number among a call's arguments: the descriptor of fsync, close, dup and the like.
int firstDescriptor(const std::string& arguments) {
    try {
        return std::stoi(arguments);
    } catch (const std::exception&) {
        return -1;
    }
}

// A path without the "/" and "/." at its end.
std::string withoutTrailingSeparators(std::string path) {
    for (;;) {
        if (path.size() > 1 && path.back() == '/') {
            path.pop_back();
        } else if (path.size() > 2 && path.compare(path.size() - 2, 2, "/.") == 0) {
            path.resize(path.size() - 2);
        } else {
            return path;
        }
    }
}

// What a descriptor was opened as: the call that opened it.
struct Opened {
    std::string path;
    std::string arguments;
};

struct SyncOrder {
    std::vector<std::string> log;                   // the calls, in their order
    std::optional<std::size_t> rename;              // the successful rename onto the database
    std::optional<std::size_t> fileSyncBefore;      // of the temporary file, before it
    std::optional<std::size_t> directorySyncAfter;  // of the held game directory, after it
};

SyncOrder syncOrderOf(const std::string& logPath, const std::string& gameDirectory) {
    SyncOrder order;
    std::map<int, Opened> descriptors;
    std::ifstream in(logPath);
    std::string text;
    while (std::getline(in, text)) {
        const std::optional<Call> call = parseCall(text);
        if (!call) {
            continue;
        }
        const std::size_t index = order.log.size();
        order.log.push_back(call->line);
        if (call->result < 0) {
            continue;
        }
        const int descriptor = firstDescriptor(call->arguments);
        if (call->name == "open" || call->name == "openat" || call->name == "openat2") {
            descriptors[static_cast<int>(call->result)] = {quotedPath(call->arguments),
                                                           call->arguments};
        } else if (call->name == "close") {
            descriptors.erase(descriptor);
        } else if ((call->name == "dup" || call->name == "dup2" || call->name == "dup3" ||
                    (call->name == "fcntl" &&
                     call->arguments.find("F_DUPFD") != std::string::npos)) &&
                   descriptors.count(descriptor) != 0) {
            descriptors[static_cast<int>(call->result)] = descriptors[descriptor];
        } else if (call->name == "rename" || call->name == "renameat" ||
                   call->name == "renameat2") {
            // The new name ends in "zem3.db"; the temporary file's name does not.
            if (call->arguments.find("zem3.db\"") != std::string::npos) {
                order.rename = index;
            }
        } else if ((call->name == "fsync" || call->name == "fdatasync") &&
                   descriptors.count(descriptor) != 0) {
            const Opened& opened = descriptors[descriptor];
            const bool temporary = opened.path.size() > 4 &&
                                   opened.path.compare(opened.path.size() - 4, 4, ".tmp") == 0 &&
                                   opened.arguments.find("O_CREAT") != std::string::npos &&
                                   opened.arguments.find("O_EXCL") != std::string::npos;
            const bool gameDirectoryHeld =
                opened.arguments.find("O_DIRECTORY") != std::string::npos &&
                withoutTrailingSeparators(opened.path) == gameDirectory;
            if (temporary && !order.rename) {
                order.fileSyncBefore = index;
            }
            if (gameDirectoryHeld && call->name == "fsync" && order.rename &&
                !order.directorySyncAfter) {
                order.directorySyncAfter = index;
            }
        }
    }
    return order;
}

std::string callsFrom(const SyncOrder& order, std::size_t first) {
    std::string text;
    for (std::size_t i = first; i < order.log.size(); ++i) {
        text += "  " + order.log[i] + "\n";
    }
    return text;
}

class SaveSync : public testing::Test {
  protected:
    void SetUp() override {
        strace = straceOrSkip();
        if (strace.empty()) {
            return;
        }
        fs::create_directory(game);
        writeBytes((game / "zem3.db").string(), databaseBefore());
        writeBytes((game / "util3.dat").string(), utilityFile());
        writeBytes((game / "zem.ini").string(), Bytes(profileFile.begin(), profileFile.end()));
        writeBytes((game / "zemclr3.ini").string(),
                   Bytes(raceColorFile.begin(), raceColorFile.end()));
    }

    std::string strace;
    ScratchDirectory scratch;
    const fs::path game = scratch.path() / "game";
};

TEST_F(SaveSync, TheTemporaryFileBeforeTheRenameAndTheHeldDirectoryAfterIt) {
    const std::string log = scratch.file("strace.log");
    ProgramStart start;
    start.arguments = {strace,
                       "-f",
                       "-qq",
                       "-o",
                       log,
                       "-e",
                       "trace=open,openat,openat2,close,dup,dup2,dup3,fcntl,fsync,fdatasync,"
                       "rename,renameat,renameat2",
                       toolPath(),
                       "3",
                       game.string()};
    start.environment = {noLeakCheck()};
    const ProgramResult result = runProgram(start);
    ASSERT_FALSE(result.timedOut);
    ASSERT_EQ(result.exitStatus, 0) << result.output << result.errorOutput;
    ASSERT_TRUE(contentOf(game / "zem3.db") == databaseAfter());

    const SyncOrder order = syncOrderOf(log, game.string());
    ASSERT_TRUE(order.rename) << "no rename onto zem3.db among the calls:\n" << callsFrom(order, 0);
    EXPECT_TRUE(order.fileSyncBefore)
        << "no fsync or fdatasync of the descriptor that the openat of the temporary file "
           "(O_CREAT|O_EXCL) returned, before the rename; the calls up to the rename:\n"
        << callsFrom(order, 0);
    EXPECT_TRUE(order.directorySyncAfter)
        << "after the rename, no fsync of a descriptor that an openat of " << game.string()
        << " with O_DIRECTORY returned; the calls from the rename on:\n"
        << callsFrom(order, *order.rename);
}

// A database of about 20 MiB: its temporary file is sent to the disk in steps while it is
// written (sync_file_range with SYNC_FILE_RANGE_WRITE on its descriptor), before its fsync.
TEST_F(SaveSync, ALargeTemporaryFileIsWrittenBackEarly) {
    if (!linuxExtras) {
        GTEST_SKIP() << withoutLinuxExtras << ": no early write-back";
    }
    const Bytes large =
        databaseBytes({currentRecordBefore(),
                       turnRecordBytes(firstTurn, {chunkBytes("BULK", 1, Bytes(20u << 20, 0x5A))}),
                       lastRecord()});
    writeBytes((game / "zem3.db").string(), large);
    const std::string log = scratch.file("strace.log");
    ProgramStart start;
    start.arguments = {strace,     "-qq", "-o",
                       log,        "-e",  "trace=openat,sync_file_range,fsync",
                       toolPath(), "3",   game.string()};
    start.environment = {noLeakCheck()};
    const ProgramResult result = runProgram(start);
    ASSERT_FALSE(result.timedOut);
    ASSERT_EQ(result.exitStatus, 0) << result.output << result.errorOutput;

    int temporary = -1;
    int writebacks = 0;
    bool synced = false;
    std::string calls;
    std::ifstream in(log);
    std::string text;
    while (std::getline(in, text)) {
        const std::optional<Call> call = parseCall(text);
        if (!call || call->result < 0) {
            continue;
        }
        calls += "  " + call->line + "\n";
        if (call->name == "openat" && call->arguments.find("O_EXCL") != std::string::npos &&
            quotedPath(call->arguments).find(".tmp") != std::string::npos) {
            temporary = static_cast<int>(call->result);
        } else if (call->name == "sync_file_range" && temporary >= 0 && !synced &&
                   firstDescriptor(call->arguments) == temporary &&
                   call->arguments.find("SYNC_FILE_RANGE_WRITE") != std::string::npos) {
            ++writebacks;
        } else if (call->name == "fsync" && temporary >= 0 &&
                   firstDescriptor(call->arguments) == temporary) {
            synced = true;
        }
    }
    ASSERT_GE(temporary, 0) << "no temporary file was created:\n" << calls;
    EXPECT_TRUE(synced) << calls;
    EXPECT_GE(writebacks, 2) << "20 MiB sent to the disk early in fewer than two steps:\n" << calls;
}

// The rename returns only after a pause, in which the test moves the game directory away and
// puts a FIFO (that no program ever writes) in its place. A run that opened the directory by
// its name for the sync would wait for a writer for ever; the run is stopped after 10 s.
TEST_F(SaveSync, AGameDirectoryReplacedByAFifoAfterTheRenameDoesNotHoldTheRunUp) {
    const fs::path moved = scratch.path() / "moved";
    DirectoryEvents events(game.string(), IN_MOVED_TO);
    ProgramStart start;
    start.arguments = {strace,
                       "-f",
                       "-qq",
                       "-o",
                       "/dev/null",
                       "-e",
                       "trace=rename,renameat,renameat2",
                       "-e",
                       "inject=rename,renameat,renameat2:delay_exit=1500000",
                       toolPath(),
                       "3",
                       game.string()};
    start.environment = {noLeakCheck()};
    start.timeoutSeconds = 10;
    ProgramResult result;
    std::thread run([&] { result = runProgram(start); });
    const bool renamed = events.waitFor(IN_MOVED_TO, "zem3.db", std::chrono::seconds(10));
    int fifoMade = -1;
    if (renamed) {
        fs::rename(game, moved);
        fifoMade = ::mkfifo(game.c_str(), 0644);
    }
    run.join();
    ASSERT_TRUE(!renamed || fifoMade == 0) << "cannot make the FIFO";
    ASSERT_TRUE(renamed) << "the run never renamed its temporary file onto zem3.db: "
                         << result.output << result.errorOutput;
    EXPECT_FALSE(result.timedOut)
        << "the run did not end within 10 s (it waits for the FIFO at the game directory's "
           "old path)";
    EXPECT_EQ(result.exitStatus, 0) << result.output << result.errorOutput;
    EXPECT_TRUE(contentOf(moved / "zem3.db") == databaseAfter())
        << "the moved directory does not hold the new database";
    EXPECT_EQ(temporaryFiles(moved), std::vector<std::string>());
    std::error_code error;
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(game, error))) << "the FIFO was replaced";
}

}  // namespace

#endif
