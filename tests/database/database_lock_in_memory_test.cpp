// Runs on one database take turns, and a database that another program changes during a run is
// left as that program made it; in-process through a file system in memory whose lock another
// run holds and whose clock is virtual, so that the 30 s wait takes no time, and whose database
// another program changes at a chosen step. (database_lock_test does the same to the built
// tool, with real runs and real time.)
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/faulty_platform.h"
#include "support/memory_game.h"

namespace {

using namespace robustness;
using namespace std::chrono_literals;

using Clock = FileLocking::Clock;

const std::string database = inGame("zem3.db");

std::string waitWarning() {
    return "warning: " + database + " is in use by another run; waiting up to 30 s\n";
}

enum class Locking { byFile, byName };

struct LockCase {
    const char* name;
    Locking locking;
    bool unavailable;                               // the system cannot lock
    std::optional<std::chrono::milliseconds> held;  // by another run, for this long; none: for good
    bool warned;                                    // the run prints the warning line
    // The leftover of a killed run is removed: only by a run that holds the lock, since
    // without it the file may be another run's, still being written.
    bool leftoverRemoved;
};

const std::string leftover = "zem3.db.4242-1.tmp";

class LockInMemory : public testing::TestWithParam<LockCase> {};

TEST_P(LockInMemory, TheRunWaitsUpToThirtySecondsThenGoesOnOrStops) {
    const LockCase& testCase = GetParam();
    MemoryFileSystem files;
    putGame(files, databaseBefore(), utilityFile());
    files.put(inGame(leftover), std::string("part of another run's database"));
    files.lockByName(testCase.locking == Locking::byName);
    FaultyPlatform faults(files.platform());
    if (testCase.unavailable) {
        faults.makeLocksUnavailable();
    } else {
        files.holdLock(database);
        if (testCase.held) {
            faults.at(FaultyPlatform::start + *testCase.held, [&] { files.freeLock(database); });
        }
    }

    const MemoryRun run = runGame(faults.platform());
    const Clock::duration waited = faults.now() - FaultyPlatform::start;
    const std::string warning = testCase.warned ? waitWarning() : "";
    if (!testCase.unavailable && !testCase.held) {
        EXPECT_EQ(run.failure, database + " is in use by another run");
        EXPECT_EQ(run.output, warning + "ERROR: " + database + " is in use by another run\n");
        EXPECT_TRUE(files.bytes(database) == databaseBefore());
        EXPECT_EQ(faults.bytesReadOf(database), 0u) << "the database was read before the lock";
        EXPECT_GE(waited, 30s);
        EXPECT_LT(waited, 31s);
    } else {
        EXPECT_EQ(run.failure, "");
        EXPECT_EQ(run.output, warning + wholeRunOutput());
        EXPECT_TRUE(files.bytes(database) == databaseAfter());
        if (testCase.held) {
            EXPECT_GE(waited, *testCase.held);
            EXPECT_LT(waited, *testCase.held + 200ms)
                << "the run waited on after the lock was free";
        } else {
            EXPECT_EQ(waited, Clock::duration::zero());
        }
    }
    std::vector<std::string> entries = gameFiles;
    if (!testCase.leftoverRemoved) {
        entries.insert(entries.begin() + 3, leftover);  // in sorted order
    }
    EXPECT_EQ(files.entries(memoryGame), entries);
    EXPECT_EQ(files.openHandles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Locks, LockInMemory,
    testing::Values(
        LockCase{"HeldForGoodOnTheFile", Locking::byFile, false, std::nullopt, true, false},
        LockCase{"HeldForGoodByName", Locking::byName, false, std::nullopt, true, false},
        LockCase{"FreedAfterHalfASecondOnTheFile", Locking::byFile, false, 500ms, false, true},
        LockCase{"FreedAfterHalfASecondByName", Locking::byName, false, 500ms, false, true},
        LockCase{"FreedAfterTenSecondsOnTheFile", Locking::byFile, false, 10s, true, true},
        LockCase{"FreedAfterTenSecondsByName", Locking::byName, false, 10s, true, true},
        LockCase{"FreedJustBeforeTheEndOfTheWait", Locking::byFile, false, 29900ms, true, true},
        LockCase{"UnavailableOnTheFile", Locking::byFile, true, std::nullopt, false, false},
        LockCase{"UnavailableByName", Locking::byName, true, std::nullopt, false, false}),
    caseName);

using ChangeKind = MemoryFileSystem::ChangeKind;

// The rounds of finding, opening and looking at the database's name again, when that look never
// confirms the open file: each round counts against the one wait of 30 s, and the pauses between
// the rounds (growing to 100 ms, as the lock's tries do) leave room for few of them.
enum class Look { neverReadable, changedAtEveryLook };

struct RoundsCase {
    const char* name;
    Look look;
    const char* failure;  // after the database's name
    bool warned;          // the run prints the waiting line
};

// One try per longest pause in 30 s, and some for the shorter pauses at the start.
constexpr int mostTries = 30000 / 100 + 10;

class RoundsInMemory : public testing::TestWithParam<RoundsCase> {};

TEST_P(RoundsInMemory, EndWithinTheWaitAfterFewTries) {
    const RoundsCase& testCase = GetParam();
    MemoryFileSystem files;
    putGame(files, databaseBefore(), utilityFile());
    FaultyPlatform faults(files.platform());
    if (testCase.look == Look::neverReadable) {
        faults.makeEntryIdentityUnavailable(database);
    } else {
        // Other runs save one after another: a new file under the name at every look.
        faults.afterEveryIdentityQuery(database, [&] {
            files.change(database, {ChangeKind::replaced, databaseBefore()});
        });
    }
    // A run that would try on for ever stops the test instead.
    faults.aroundOpening(
        database, mostTries + 1, [] { throw std::runtime_error("the run tries on without end"); },
        [] {});

    MemoryRun run;
    ASSERT_NO_THROW(run = runGame(faults.platform()));
    const Clock::duration waited = faults.now() - FaultyPlatform::start;
    const std::string failure = testCase.failure[0] == ' '
                                    ? database + testCase.failure
                                    : std::string(testCase.failure) + database;
    EXPECT_EQ(run.failure, failure);
    EXPECT_EQ(run.output, (testCase.warned ? waitWarning() : "") + "ERROR: " + failure + "\n");
    EXPECT_GE(waited, 30s);
    EXPECT_LT(waited, 31s);
    EXPECT_GT(faults.openingsOf(database), 2) << "the run did not try again";
    EXPECT_LE(faults.openingsOf(database), mostTries);
    EXPECT_EQ(faults.bytesReadOf(database), 0u);
    EXPECT_TRUE(files.bytes(database) == databaseBefore());
    EXPECT_EQ(files.entries(memoryGame), gameFiles);
    EXPECT_EQ(files.openHandles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Rounds, RoundsInMemory,
                         testing::Values(RoundsCase{"TheNameCanNeverBeLookedAtAgain",
                                                    Look::neverReadable, "can't open ", false},
                                         RoundsCase{"TheNameIsAnotherFileAtEveryLook",
                                                    Look::changedAtEveryLook,
                                                    " is in use by another run", true}),
                         caseName);

// The other program's version: the same size, one byte different in the last turn.
Bytes theirs() {
    Bytes bytes = databaseBefore();
    bytes.back() ^= 0x01;
    return bytes;
}

struct ChangeCase {
    const char* name;
    ChangeKind kind;
    int afterIdentityQuery;  // 0: at the operation instead
    const char* beforeOperation;
};

class ChangedInMemory : public testing::TestWithParam<ChangeCase> {};

TEST_P(ChangedInMemory, TheOtherProgramsVersionStays) {
    const ChangeCase& testCase = GetParam();
    MemoryFileSystem files;
    putGame(files, databaseBefore(), utilityFile());
    const Bytes expected = testCase.kind == ChangeKind::touched ? databaseBefore() : theirs();
    const MemoryFileSystem::Change change{testCase.kind, expected};
    FaultyPlatform faults(files.platform());
    const auto changeIt = [&] { files.change(database, change); };
    if (testCase.afterIdentityQuery > 0) {
        faults.afterIdentityQuery(database, testCase.afterIdentityQuery, changeIt);
    } else {
        faults.beforeOperation(testCase.beforeOperation, changeIt);
    }

    const MemoryRun run = runGame(faults.platform());
    const std::string failure =
        database + " was changed by another program during this run; it was left as it is";
    EXPECT_EQ(run.failure, failure);
    EXPECT_EQ(run.output, wholeRunOutput() + "ERROR: " + failure + "\n");
    EXPECT_TRUE(files.bytes(database) == expected);
    EXPECT_EQ(files.entries(memoryGame), gameFiles);
    EXPECT_EQ(files.openHandles(), 0u);
}

// The run asks for the identity of the database once before it loads, to tell whether it is the
// run's output (query 1: standard output is a file while GoogleTest catches it), then of the
// open database (query 2) and of its entry (query 3) when it opens it, and of the entry again
// just before the rename (query 4).
INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedInMemory,
    testing::Values(ChangeCase{"RewrittenWhileTheRunLoads", ChangeKind::rewritten, 3, ""},
                    ChangeCase{"TouchedWhileTheRunLoads", ChangeKind::touched, 3, ""},
                    ChangeCase{"ReplacedWhileTheRunLoads", ChangeKind::replaced, 3, ""},
                    ChangeCase{"RewrittenAsTheSaveBegins", ChangeKind::rewritten, 0, "create"},
                    ChangeCase{"TouchedAsTheSaveBegins", ChangeKind::touched, 0, "create"},
                    ChangeCase{"ReplacedAsTheSaveBegins", ChangeKind::replaced, 0, "create"},
                    ChangeCase{"RewrittenWhileTheNewFileIsSynced", ChangeKind::rewritten, 0,
                               "sync"},
                    ChangeCase{"TouchedWhileTheNewFileIsSynced", ChangeKind::touched, 0, "sync"},
                    ChangeCase{"ReplacedWhileTheNewFileIsSynced", ChangeKind::replaced, 0, "sync"}),
    caseName);

// Another program moves the database away while the run works on it: the name is not brought
// back with the run's output, and the run says that the database was changed.
TEST(ChangedInMemory, ADatabaseRemovedAsTheSaveBeginsIsNotWrittenAgain) {
    MemoryFileSystem files;
    putGame(files, databaseBefore(), utilityFile());
    FaultyPlatform faults(files.platform());
    faults.beforeOperation("create", [&] { files.remove(database); });

    const MemoryRun run = runGame(faults.platform());
    const std::string failure =
        database + " was changed by another program during this run; it was left as it is";
    EXPECT_EQ(run.failure, failure);
    EXPECT_EQ(run.output, wholeRunOutput() + "ERROR: " + failure + "\n");
    EXPECT_EQ(files.entries(memoryGame),
              (std::vector<std::string>{"util3.dat", "zem.ini", "zemclr3.ini"}));
    EXPECT_EQ(files.openHandles(), 0u);
}

// A file that the run before this one put in place between the opening and the look at the
// entry is another file: the run finds and opens the entry again, and loads and saves that one.
TEST(ChangedInMemory, AFileReplacedAsTheRunOpensItIsOpenedAgainAndSaved) {
    MemoryFileSystem files;
    putGame(files, databaseBefore(), utilityFile());
    FaultyPlatform faults(files.platform());
    faults.afterIdentityQuery(database, 2, [&] {
        files.change(database, {ChangeKind::replaced, theirs()});
    });

    const MemoryRun run = runGame(faults.platform());
    EXPECT_EQ(run.failure, "");
    EXPECT_EQ(run.output, wholeRunOutput());
    Bytes saved = databaseAfter();
    saved.back() ^= 0x01;  // their last turn, which the run does not change
    EXPECT_TRUE(files.bytes(database) == saved);
    EXPECT_EQ(files.entries(memoryGame), gameFiles);
    EXPECT_EQ(files.openHandles(), 0u);
}

// The database's name is a link, and as the run opens the file that it leads to, another program
// puts a new file there and points the link at a third: the entry is not the file that opened,
// and the next round looks the name up again, so the run loads and saves the file that the name
// leads to now.
TEST(ChangedInMemory, ALinkPointedElsewhereAsTheRunOpensItIsFollowedAgain) {
    MemoryFileSystem files;
    putGame(files, databaseBefore(), utilityFile());
    const std::string first = inGame("first.db");
    const std::string second = inGame("second.db");
    files.remove(database);
    files.put(first, databaseBefore());
    files.putLink(database, "first.db");
    FaultyPlatform faults(files.platform());
    // Query 2: the open file's identity, before the look at its entry.
    faults.afterIdentityQuery(first, 2, [&] {
        files.change(first, {ChangeKind::replaced, theirs()});
        files.put(second, databaseBefore());
        files.remove(database);
        files.putLink(database, "second.db");
    });

    const MemoryRun run = runGame(faults.platform());
    EXPECT_EQ(run.failure, "");
    EXPECT_TRUE(files.bytes(second) == databaseAfter()) << "the link's new target was not saved";
    EXPECT_TRUE(files.bytes(first) == theirs()) << "the file no longer named was written";
    EXPECT_EQ(files.openHandles(), 0u);
}

// Another program switches the database's name to a link to another file for the moment of the
// run's opening, and another run holds that file's lock: the entry is not the file that opened,
// so the run neither locks nor waits on that file; it finds and opens the database again, and
// loads and saves it.
TEST(ChangedInMemory, ANameSwitchedToAnotherFileAsTheRunOpensItIsNotWaitedOn) {
    MemoryFileSystem files;
    putGame(files, databaseBefore(), utilityFile());
    const std::string other = inGame("other.db");
    const std::string kept = inGame("kept");
    files.put(other, theirs());
    files.holdLock(other);
    FaultyPlatform faults(files.platform());
    // The input-is-output check knows the database without opening it: the first opening is the
    // load's.
    bool switched = false;
    faults.aroundOpening(
        database, 1,
        [&] {
            switched = true;
            files.putHardLink(database, kept);
            files.remove(database);
            files.putLink(database, "other.db");
        },
        [&] {
            files.remove(database);
            files.putHardLink(kept, database);
            files.remove(kept);
        });

    const MemoryRun run = runGame(faults.platform());
    EXPECT_EQ(run.failure, "");
    EXPECT_EQ(run.output, wholeRunOutput());
    EXPECT_TRUE(files.bytes(database) == databaseAfter());
    EXPECT_TRUE(files.bytes(other) == theirs());
    ASSERT_TRUE(switched) << "the database was not opened as the case expects";
    EXPECT_LT(faults.now() - FaultyPlatform::start, 100ms) << "the run waited on the other file";
    EXPECT_EQ(faults.openingsOf(database), 2) << "the run did not open the database again";
    EXPECT_EQ(
        files.entries(memoryGame),
        (std::vector<std::string>{"other.db", "util3.dat", "zem.ini", "zem3.db", "zemclr3.ini"}));
    EXPECT_EQ(files.openHandles(), 0u);
}

}  // namespace
