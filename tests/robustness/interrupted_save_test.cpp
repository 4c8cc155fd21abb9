// A run of the built tool stopped at a random moment while it saves a large database (about
// 16 MiB), a few hundred times: afterwards the database is exactly the old file or exactly the
// new one, never a mixture and never shorter, and status 0 comes with the new one; after SIGTERM,
// any other status with the old one. SIGKILL may leave the temporary file behind (the test
// removes it); SIGTERM leaves none. The moment is drawn after the temporary file appears,
// within a little more than one undisturbed save takes, so most stops land inside the save
// and some just after it.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "support/robustness_support.h"

namespace {

using namespace robustness;
using Clock = std::chrono::steady_clock;

constexpr std::size_t bulkSize = 16u << 20;

Bytes bulkPayload() {
    std::mt19937 random(20260221);
    Bytes bytes(bulkSize);
    for (std::uint8_t& byte : bytes) {
        byte = static_cast<std::uint8_t>(random() >> 24);
    }
    return bytes;
}

// The current turn first, so that its grown "MARK" chunk shifts every byte behind it.
Bytes largeDatabase(const Bytes& currentRecord, const Bytes& bulk) {
    return databaseBytes(
        {currentRecord, turnRecordBytes(firstTurn, {chunkBytes("BULK", 1, bulk)}), lastRecord()});
}

// A child of the test that may already have been waited for.
struct Child {
    pid_t pid;
    std::optional<int> status;

    bool running() {
        if (status) {
            return false;
        }
        int raw = 0;
        if (waitpid(pid, &raw, WNOHANG) == pid) {
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        }
        return !status;
    }
    int wait() {
        if (!status) {
            status = waitForTool(pid);
        }
        return *status;
    }
};

// Waits until the child's temporary file exists; false when the child ended first.
bool waitForSaving(Child& child, const std::filesystem::path& directory) {
    while (child.running()) {
        if (!temporaryFiles(directory).empty()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return false;
}

// Makes ScratchDirectory place its directories on a memory file system, where there is one,
// while it lives: the order of the tool's file operations that this test checks is the same
// on every file system, and there the test need not wait for a disk.
class ScratchInMemory {
  public:
    ScratchInMemory() {
        const char* old = std::getenv("TMPDIR");
        oldValue = old == nullptr ? std::nullopt : std::optional<std::string>(old);
        std::error_code error;
        if (std::filesystem::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0) {
            ::setenv("TMPDIR", "/dev/shm", 1);
        }
    }
    ~ScratchInMemory() {
        if (oldValue) {
            ::setenv("TMPDIR", oldValue->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }
    ScratchInMemory(const ScratchInMemory&) = delete;
    ScratchInMemory& operator=(const ScratchInMemory&) = delete;

  private:
    std::optional<std::string> oldValue;
};

// Whether the file holds exactly these bytes; compared block by block, without reading the
// whole file into memory, since this runs after every one of the few hundred runs.
bool fileHolds(const std::filesystem::path& file, const Bytes& expected) {
    std::ifstream in(file, std::ios::binary);
    std::error_code error;
    if (!in || std::filesystem::file_size(file, error) != expected.size() || error) {
        return false;
    }
    std::vector<char> block(1u << 20);
    for (std::size_t offset = 0; offset < expected.size(); offset += block.size()) {
        const std::size_t count = std::min(block.size(), expected.size() - offset);
        if (!in.read(block.data(), static_cast<std::streamsize>(count)) ||
            std::memcmp(block.data(), expected.data() + offset, count) != 0) {
            return false;
        }
    }
    return true;
}

class InterruptedSave : public testing::TestWithParam<int> {};

TEST_P(InterruptedSave, LeavesTheOldOrTheNewDatabase) {
    const int signalNumber = GetParam();
    const int runs = signalNumber == SIGKILL ? 250 : 80;
    const Bytes bulk = bulkPayload();
    const Bytes before = largeDatabase(currentRecordBefore(), bulk);
    const Bytes after = largeDatabase(currentRecordAfter(), bulk);
    // The old database is kept beside the game directory and linked into it before each run:
    // the run replaces the link, never the kept file.
    const std::optional<ScratchDirectory> scratchHolder = [] {
        const ScratchInMemory inMemory;
        return std::optional<ScratchDirectory>(std::in_place);
    }();
    const ScratchDirectory& scratch = *scratchHolder;
    scratch.write("old.db", before);
    const std::filesystem::path game = scratch.path() / "game";
    const std::filesystem::path database = game / "zem3.db";
    std::filesystem::create_directory(game);
    writeBytes((game / "util3.dat").string(), utilityFile());
    writeBytes((game / "zem.ini").string(), Bytes(profileFile.begin(), profileFile.end()));
    writeBytes((game / "zemclr3.ini").string(), Bytes(raceColorFile.begin(), raceColorFile.end()));
    const auto restoreOldDatabase = [&] {
        std::filesystem::remove(database);
        std::filesystem::create_hard_link(scratch.path() / "old.db", database);
    };
    const std::vector<std::string> arguments = {"3", game.string()};

    // One undisturbed run: it writes `after`, and it shows how long saving takes here.
    restoreOldDatabase();
    Child undisturbed{startTool(arguments), std::nullopt};
    ASSERT_GT(undisturbed.pid, 0) << "cannot start the tool";
    ASSERT_TRUE(waitForSaving(undisturbed, game));
    const Clock::time_point saveBegan = Clock::now();
    ASSERT_EQ(undisturbed.wait(), 0);
    const auto saveMicroseconds =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - saveBegan).count();
    ASSERT_TRUE(fileHolds(database, after)) << "an undisturbed run wrote something else";

    const unsigned seed = std::random_device()();
    SCOPED_TRACE("random seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<long long> delay(0, saveMicroseconds + saveMicroseconds / 4);
    int stopped = 0;
    int oldLeft = 0;
    for (int run = 0; run < runs; ++run) {
        restoreOldDatabase();
        Child child{startTool(arguments), std::nullopt};
        ASSERT_GT(child.pid, 0) << "cannot start the tool";
        if (waitForSaving(child, game)) {
            std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
            ::kill(child.pid, signalNumber);
        }
        const int status = child.wait();
        stopped += status == 128 + signalNumber ? 1 : 0;
        ASSERT_TRUE(status == 0 || status == 128 + signalNumber) << "status " << status;

        const bool isOld = fileHolds(database, before);
        ASSERT_TRUE(isOld || fileHolds(database, after))
            << "run " << run << ": a database of " << std::filesystem::file_size(database)
            << " bytes is neither the old (" << before.size() << ") nor the new one ("
            << after.size() << ")";
        ASSERT_TRUE(status != 0 || !isOld) << "a complete run left the old database";
        // SIGTERM waits from just before the rename to the end of the run: a run that it
        // stopped never got as far as the rename. SIGKILL may stop a run after the rename.
        if (signalNumber == SIGTERM) {
            ASSERT_TRUE(status == 0 || isOld)
                << "run " << run << ": status " << status << " with the new database";
        }
        oldLeft += isOld ? 1 : 0;

        const std::vector<std::string> temporary = temporaryFiles(game);
        if (signalNumber == SIGTERM) {
            ASSERT_TRUE(temporary.empty()) << "SIGTERM left " << temporary.front();
        }
        ASSERT_LE(temporary.size(), 1u);
        for (const std::string& name : temporary) {
            std::filesystem::remove(game / name);
        }
    }
    std::cout << runs << " runs: " << stopped << " stopped by signal " << signalNumber << ", "
              << oldLeft << " left the old database, " << runs - oldLeft
              << " the new one (one save took " << saveMicroseconds << " us)\n";
    EXPECT_GT(stopped, 0) << "no signal reached a run while it was saving";
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedSave, testing::Values(SIGKILL, SIGTERM),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGKILL ? "Kill" : "Terminate");
                         });

}  // namespace

#endif
