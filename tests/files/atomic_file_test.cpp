// AtomicFile's writing: what reaches the file when bytes are copied or kept, when write calls
// are short, interrupted or fail, and when the pending pieces are more than one call takes.
// Every case writes to a file system in memory that gathers in place, through a platform whose
// write calls are scripted and recorded, and the replaced file must hold every byte handed
// over, in order, exactly once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/atomic_file.h"
#include "platform/platform.h"
#include "support/case_name.h"
#include "support/faulty_platform.h"
#include "support/memory_file_system.h"
#include "support/scratch_directory.h"

namespace {

using Calls = std::vector<std::vector<std::size_t>>;
using Bytes = MemoryFileSystem::Bytes;
using WriteScripts = std::vector<std::pair<int, FaultyPlatform::WriteScript>>;
using Failure = SaveFileSystem::Failure;

// One hand-over to the file: `size` bytes, given to writeKept or else to write.
struct Write {
    std::size_t size;
    bool kept;
};

Write copied(std::size_t size) {
    return {size, false};
}

Write kept(std::size_t size) {
    return {size, true};
}

// Sizes of kept pieces that are written in place; the rest of the file is small.
constexpr std::size_t first = 20000;
constexpr std::size_t second = 40000;
static_assert(first >= GatheredWrites::inPlaceMinimum && second >= GatheredWrites::inPlaceMinimum);

// Bytes that differ from write to write and from place to place, so that bytes written twice,
// skipped or out of place show.
Bytes partBytes(std::size_t size, std::size_t index) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(index * 41 + i * 7 + (i >> 9));
    }
    return bytes;
}

const Bytes oldContent = {'o', 'l', 'd'};

struct Outcome {
    bool committed = false;
    Bytes file;                        // the target after the commit
    std::vector<std::string> entries;  // of the directory
    Bytes expected;                    // every byte handed over, in order
    Calls calls;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> writebacks;
};

// Replaces a file holding `oldContent` by the given writes through `faults`, over `fileSystem`,
// which holds nothing else. A copied write's source is overwritten at once after the call, as a
// caller may.
Outcome replaceWith(const std::vector<Write>& writes, MemoryFileSystem& fileSystem,
                    FaultyPlatform& faults) {
    fileSystem.put("files/target", oldContent);
    std::vector<Bytes> parts;
    Outcome outcome;
    {
        AtomicFile file(faults);
        if (!file.create(*fileSystem.findFile("files/target"))) {
            ADD_FAILURE() << "the temporary file could not be created";
            return outcome;
        }
        for (const Write& write : writes) {
            parts.push_back(partBytes(write.size, parts.size()));
            Bytes& part = parts.back();
            outcome.expected.insert(outcome.expected.end(), part.begin(), part.end());
            if (write.kept) {
                file.writeKept(part.data(), part.size());
            } else {
                file.write(part.data(), part.size());
                std::fill(part.begin(), part.end(), std::uint8_t{0xEE});
            }
        }
        outcome.committed = file.commit();
    }
    outcome.file = fileSystem.bytes("files/target");
    outcome.entries = fileSystem.entries("files/");
    outcome.calls = faults.writeCalls();
    outcome.writebacks = faults.writebacks();
    return outcome;
}

struct GatherCase {
    const char* name;
    std::vector<Write> writes;
    std::size_t pieceLimit;  // per write call; 0: the system's
    WriteScripts scripts;
    bool fails;
    Calls calls;  // the sizes of the pieces of each write call
};

class GatheredWriteTest : public testing::TestWithParam<GatherCase> {};

TEST_P(GatheredWriteTest, FileHoldsEveryByteInOrderOrTheOldContent) {
    const GatherCase& testCase = GetParam();
    MemoryFileSystem fileSystem;
    FaultyPlatform faults(fileSystem.platform());
    if (testCase.pieceLimit > 0) {
        faults.limitPieces(testCase.pieceLimit);
    }
    for (const auto& [call, script] : testCase.scripts) {
        faults.scriptWrite(call, script);
    }
    const Outcome outcome = replaceWith(testCase.writes, fileSystem, faults);
    if (testCase.fails) {
        EXPECT_FALSE(outcome.committed);
        EXPECT_TRUE(outcome.file == oldContent) << "the old file changed";
    } else {
        EXPECT_TRUE(outcome.committed);
        EXPECT_TRUE(outcome.file == outcome.expected)
            << "the file holds " << outcome.file.size() << " bytes of " << outcome.expected.size();
    }
    EXPECT_EQ(outcome.entries, std::vector<std::string>{"target"});
    const std::size_t limit = faults.pieceLimit();
    for (const std::vector<std::size_t>& call : outcome.calls) {
        EXPECT_LE(call.size(), limit);
    }
    EXPECT_EQ(outcome.calls, testCase.calls);
}

// The calls that pieces of these sizes, pending together, go out in when no call takes more
// than `limit` bytes: each call cut where the limit falls, the next one starting with the rest.
Calls inCallsOf(std::size_t limit, const std::vector<std::size_t>& pieces) {
    Calls calls(1);
    std::size_t room = limit;
    for (std::size_t piece : pieces) {
        while (piece > 0) {
            if (room == 0) {
                calls.emplace_back();
                room = limit;
            }
            const std::size_t part = std::min(piece, room);
            calls.back().push_back(part);
            piece -= part;
            room -= part;
        }
    }
    return calls;
}

constexpr std::size_t callLimit = GatheredWrites::callLimit;
// A write of twice the limit is too large to be staged.
static_assert(2 * callLimit + 5 >= GatheredWrites::stagingSize);

// Copied 100, kept `first`, copied 50, kept `second`, copied 10.
const std::vector<Write> interleaved = {copied(100), kept(first), copied(50), kept(second),
                                        copied(10)};
constexpr std::size_t total = 100 + first + 50 + second + 10;
const std::vector<std::size_t> allPieces = {100, first, 50, second, 10};

INSTANTIATE_TEST_SUITE_P(
    Cases, GatheredWriteTest,
    testing::Values(
        GatherCase{"KeptPiecesBetweenCopiedOnesInOneCall", interleaved, 0, {}, false, {allPieces}},
        GatherCase{"ShortAtTheEndOfTheFirstPiece",
                   interleaved,
                   0,
                   {{1, {100, Failure::none}}},
                   false,
                   {allPieces, {first, 50, second, 10}}},
        GatherCase{"ShortInsideTheFirstPiece",
                   interleaved,
                   0,
                   {{1, {40, Failure::none}}},
                   false,
                   {allPieces, {60, first, 50, second, 10}}},
        GatherCase{"ShortAtTheEndOfAMiddlePiece",
                   interleaved,
                   0,
                   {{1, {100 + first + 50, Failure::none}}},
                   false,
                   {allPieces, {second, 10}}},
        GatherCase{"ShortInsideAMiddlePiece",
                   interleaved,
                   0,
                   {{1, {100 + first + 50 + 25, Failure::none}}},
                   false,
                   {allPieces, {second - 25, 10}}},
        GatherCase{"ShortBeforeTheLastPiece",
                   interleaved,
                   0,
                   {{1, {total - 10, Failure::none}}},
                   false,
                   {allPieces, {10}}},
        GatherCase{"ShortInsideTheLastPiece",
                   interleaved,
                   0,
                   {{1, {total - 3, Failure::none}}},
                   false,
                   {allPieces, {3}}},
        GatherCase{"ShortCallsInARow",
                   interleaved,
                   0,
                   {{1, {40, Failure::none}}, {2, {first, Failure::none}}},
                   false,
                   {allPieces, {60, first, 50, second, 10}, {60, 50, second, 10}}},
        GatherCase{"InterruptedCallIsRepeated",
                   interleaved,
                   0,
                   {{1, {0, Failure::interrupted}}},
                   false,
                   {allPieces, allPieces}},
        GatherCase{"InterruptedAfterAShortCall",
                   interleaved,
                   0,
                   {{1, {100 + first, Failure::none}},
                    {2, {0, Failure::interrupted}},
                    {3, {0, Failure::interrupted}}},
                   false,
                   {allPieces, {50, second, 10}, {50, second, 10}, {50, second, 10}}},
        // Three pending pieces make a call; a staged stretch and a kept piece together
        // make four, of which the last goes in a call of its own.
        GatherCase{"MorePiecesThanOneCallTakes",
                   interleaved,
                   3,
                   {},
                   false,
                   {{100, first, 50}, {second}, {10}}},
        GatherCase{
            "OnePiecePerCall", interleaved, 1, {}, false, {{100}, {first}, {50}, {second}, {10}}},
        GatherCase{"ShortCallWithMorePiecesThanOneCallTakes",
                   interleaved,
                   3,
                   {{1, {40, Failure::none}}},
                   false,
                   {{100, first, 50}, {60, first, 50}, {second}, {10}}},
        GatherCase{"ShortCallContinuesWithPiecesOfTheNextCall",
                   interleaved,
                   3,
                   {{1, {100 + 10, Failure::none}}},
                   false,
                   {{100, first, 50}, {first - 10, 50, second}, {10}}},
        GatherCase{
            "KeptBelowTheMinimumIsStaged",
            {copied(100), kept(GatheredWrites::inPlaceMinimum - 1), copied(50),
             kept(GatheredWrites::inPlaceMinimum)},
            0,
            {},
            false,
            {{100 + GatheredWrites::inPlaceMinimum - 1 + 50, GatheredWrites::inPlaceMinimum}}},
        GatherCase{"CopiedWriteLargerThanTheStagingBufferGoesAloneAtOnce",
                   {copied(100), kept(first), copied(GatheredWrites::stagingSize + 5), copied(10)},
                   0,
                   {},
                   false,
                   [] {
                       Calls calls = {{100, first}};
                       for (auto& call : inCallsOf(callLimit, {GatheredWrites::stagingSize + 5})) {
                           calls.push_back(call);
                       }
                       calls.push_back({10});
                       return calls;
                   }()},
        GatherCase{"FullStagingBufferIsWritten",
                   {copied(200000), copied(100000), kept(first)},
                   0,
                   {},
                   false,
                   {{200000}, {100000, first}}},
        GatherCase{"PendingBytesReachingTheLimitAreWritten",
                   {kept(GatheredWrites::gatherLimit / 2), copied(10),
                    kept(GatheredWrites::gatherLimit / 2), kept(first)},
                   0,
                   {},
                   false,
                   [] {
                       Calls calls = inCallsOf(callLimit, {GatheredWrites::gatherLimit / 2, 10,
                                                           GatheredWrites::gatherLimit / 2});
                       calls.push_back({first});
                       return calls;
                   }()},
        // No call takes more than the limit: a kept piece is cut where it falls, and the next
        // call starts with its rest.
        GatherCase{"KeptPieceLargerThanOneCallIsCutAtTheLimit",
                   {copied(100), kept(2 * callLimit + 7)},
                   0,
                   {},
                   false,
                   {{100, callLimit - 100}, {callLimit}, {107}}},
        GatherCase{"CopiedWriteTooLargeToStageGoesInCallsOfTheLimit",
                   {copied(100), copied(2 * callLimit + 5), copied(10)},
                   0,
                   {},
                   false,
                   {{100}, {callLimit}, {callLimit}, {5}, {10}}},
        GatherCase{"ShortCallInsideACutPiece",
                   {copied(100), kept(2 * callLimit + 7)},
                   0,
                   {{1, {40, Failure::none}}},
                   false,
                   {{100, callLimit - 100}, {60, callLimit - 60}, {callLimit}, {67}}},
        GatherCase{"InterruptedCutCallIsRepeatedWhole",
                   {copied(100), kept(2 * callLimit + 7)},
                   0,
                   {{2, {0, Failure::interrupted}}},
                   false,
                   {{100, callLimit - 100}, {callLimit}, {callLimit}, {107}}},
        GatherCase{"FailingCutCall",
                   {copied(100), kept(2 * callLimit + 7)},
                   0,
                   {{2, {10, Failure::other}}},
                   true,
                   {{100, callLimit - 100}, {callLimit}}},
        GatherCase{
            "FailingFirstCall", interleaved, 0, {{1, {0, Failure::other}}}, true, {allPieces}},
        // A call that writes nothing and tells of no error would be made again for ever.
        GatherCase{"CallWritingNothingIsAFailure",
                   interleaved,
                   0,
                   {{1, {0, Failure::none}}},
                   true,
                   {allPieces}},
        GatherCase{"FailingCallAfterAShortOne",
                   interleaved,
                   0,
                   {{1, {40, Failure::none}}, {2, {1000, Failure::other}}},
                   true,
                   {allPieces, {60, first, 50, second, 10}}},
        // The writes after the failure write nothing.
        GatherCase{"FailingSecondOfSeveralCalls",
                   interleaved,
                   1,
                   {{2, {0, Failure::other}}},
                   true,
                   {{100}, {first}}},
        GatherCase{"FailingLastCall",
                   interleaved,
                   3,
                   {{3, {5, Failure::other}}},
                   true,
                   {{100, first, 50}, {second}, {10}}}),
    caseName);

// Each further 8 MiB written is handed on to the disk, in ranges that follow one another.
TEST(AtomicFileWriteback, StartsForEachFurther8MiBWritten) {
    constexpr std::uint64_t step = 8 * 1024 * 1024;
    std::vector<Write> writes;
    for (int i = 0; i < 20; ++i) {
        writes.push_back(copied(100));
        writes.push_back(kept(1024 * 1024));
    }
    MemoryFileSystem fileSystem;
    FaultyPlatform faults(fileSystem.platform());
    const Outcome outcome = replaceWith(writes, fileSystem, faults);
    ASSERT_TRUE(outcome.committed);
    EXPECT_TRUE(outcome.file == outcome.expected);
    ASSERT_FALSE(outcome.writebacks.empty());
    std::uint64_t end = 0;
    for (const auto& [offset, length] : outcome.writebacks) {
        EXPECT_EQ(offset, end);
        EXPECT_GE(length, step);
        EXPECT_LT(length, step + GatheredWrites::stagingSize + GatheredWrites::gatherLimit);
        end = offset + length;
    }
    EXPECT_LT(outcome.expected.size() - end, step) << "a whole step was not handed on";
}

// The same faults over the system's own platform: a replacement that fails at any step, on a
// disk, leaves the old file as it was and no other file beside it.
TEST(AtomicFileOnTheDisk, EveryFailingStepLeavesTheOldFileAndNoOther) {
    const Bytes content = partBytes(first, 1);
    int failing = 1;
    for (;; ++failing) {
        ASSERT_LT(failing, 20) << "the replacement never succeeded";
        SCOPED_TRACE("failing operation " + std::to_string(failing));
        ScratchDirectory directory;
        directory.write("target", oldContent);
        FaultyPlatform faults(systemPlatform(), failing);
        const std::optional<FoundFile> target = faults.findFile(directory.file("target"));
        ASSERT_TRUE(target);
        bool committed = false;
        {
            AtomicFile file(faults);
            if (file.create(*target)) {
                file.writeKept(content.data(), content.size());
                committed = file.commit();
            }
        }
        EXPECT_EQ(directory.entries(), std::vector<std::string>{"target"});
        if (committed) {
            EXPECT_TRUE(directory.read("target") == content);
            break;
        }
        EXPECT_TRUE(directory.read("target") == oldContent) << "the old file changed";
    }
    // The creation, a write call, the sync, the close and the rename.
    EXPECT_EQ(failing, 6);
}

#ifndef _WIN32

struct LinkedTarget {
    const char* name;
    bool absolute;  // the link's target is an absolute path, else "../store/target"
};

class AtomicFileBehindALink : public testing::TestWithParam<LinkedTarget> {};

// The target named through a link game/target to store/target, on a disk, and a temporary file
// that can be neither renamed nor removed: it is named by the path where it lies, which the link
// led to.
TEST_P(AtomicFileBehindALink, NamesATemporaryFileThatCannotBeRemovedWhereItLies) {
    ScratchDirectory directory;
    std::filesystem::create_directory(directory.path() / "game");
    std::filesystem::create_directory(directory.path() / "store");
    directory.write("store/target", oldContent);
    const std::filesystem::path store = directory.path() / "store";
    std::filesystem::create_symlink(
        GetParam().absolute ? store / "target" : std::filesystem::path("../store/target"),
        directory.path() / "game" / "target");
    constexpr int renaming = 5;  // after the creation, a write call, the sync and the close
    FaultyPlatform faults(systemPlatform(), renaming);
    faults.failRemovals();
    const std::optional<FoundFile> target = faults.findFile(directory.file("game/target"));
    ASSERT_TRUE(target);
    std::string leftBehind;
    {
        AtomicFile file(faults);
        ASSERT_TRUE(file.create(*target));
        file.write(oldContent.data(), oldContent.size());
        EXPECT_FALSE(file.commit());
        EXPECT_EQ(faults.operations().back(), "rename");
        leftBehind = file.leftBehind();
    }
    std::vector<std::string> temporary;
    for (const auto& entry : std::filesystem::directory_iterator(store)) {
        if (entry.path().filename() != "target") {
            temporary.push_back(entry.path().filename().string());
        }
    }
    ASSERT_EQ(temporary.size(), 1u);
    const std::string shown =
        GetParam().absolute ? store.string() + "/" : directory.file("game/") + "../store/";
    EXPECT_EQ(leftBehind, shown + temporary.front());
    std::error_code error;
    EXPECT_TRUE(std::filesystem::equivalent(leftBehind, store / temporary.front(), error))
        << leftBehind << " is not the temporary file";
    EXPECT_TRUE(readBytes((store / "target").string()) == oldContent) << "the old file changed";
}

INSTANTIATE_TEST_SUITE_P(Links, AtomicFileBehindALink,
                         testing::Values(LinkedTarget{"Absolute", true},
                                         LinkedTarget{"Relative", false}),
                         caseName);

#endif

}  // namespace
