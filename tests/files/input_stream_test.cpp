// Reading a file through FileInputStream: reads served from its block, reads straight into
// the destination, reads that straddle the two, seeks and the end of the file; and turn records
// whose payloads straddle a block, read whole and cut inside each field.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/turn_record.h"
#include "files/input_stream.h"
#include "platform/platform.h"
#include "support/case_name.h"
#include "support/fail_capture.h"
#include "support/file_bytes.h"
#include "support/memory_file_system.h"
#include "support/output_capture.h"
#include "support/scratch_directory.h"

namespace {

constexpr std::uint64_t block = FileInputStream::blockSize;
constexpr std::uint64_t straight = FileInputStream::straightReadSize;

// Bytes that differ from their neighbours and from those one block away, so that a byte
// delivered from the wrong place shows.
Bytes pattern(std::size_t count) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9) + (i >> 17));
    }
    return bytes;
}

struct Step {
    enum Kind { read, seek } kind;
    std::uint64_t value;  // the byte count of a read, the position of a seek
};

Step readOf(std::uint64_t count) {
    return {Step::read, count};
}

Step seekTo(std::uint64_t position) {
    return {Step::seek, position};
}

struct ReadCase {
    const char* name;
    std::uint64_t fileSize;
    std::vector<Step> steps;
};

class FileReadTest : public testing::TestWithParam<ReadCase> {};

// Every read delivers the file's bytes at the position, as many as the file still holds;
// fewer than asked, and only then, records the failure, after which nothing is read.
TEST_P(FileReadTest, DeliversTheFileBytesAtEachPosition) {
    const Bytes file = pattern(GetParam().fileSize);
    ScratchDirectory directory;
    directory.write("data", file);
    FileInputStream in(systemInputFiles(), directory.file("data"), "can't read data");
    ASSERT_TRUE(in.isOpen());

    std::uint64_t position = 0;
    bool failed = false;
    int stepNumber = 0;
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE("step " + std::to_string(++stepNumber));
        if (step.kind == Step::seek) {
            in.seek(step.value);
            if (!failed) {
                position = step.value;
            }
            continue;
        }
        Bytes got(step.value, 0xEE);
        const std::size_t count = in.read(got.data(), got.size());
        const std::uint64_t left = failed || position >= file.size() ? 0 : file.size() - position;
        const std::uint64_t expected = step.value < left ? step.value : left;
        ASSERT_EQ(count, expected);
        const Bytes want(file.begin() + static_cast<std::ptrdiff_t>(position),
                         file.begin() + static_cast<std::ptrdiff_t>(position + expected));
        got.resize(count);
        ASSERT_TRUE(got == want) << "wrong bytes";
        position += expected;
        failed = failed || expected < step.value;
        EXPECT_EQ(in.failed(), failed);
        EXPECT_EQ(in.position(), position);
    }
}

// The same on files of 2 and 4 GiB and a little more, near the positions where a size or a
// position kept in 32 bits (a size_t or off_t of a 32-bit system) turns negative or over to 0:
// on the file system in memory, whose bytes are made when read. Beside each read, what is
// left of the file, which no 32-bit count of the whole can hold there.
class LargeFileReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(LargeFileReadTest, DeliversTheBytesAtEachPositionPastTwoAndFourGiB) {
    const std::uint64_t size = GetParam().fileSize;
    MemoryFileSystem files;
    files.putGenerated("game/zem3.db", size);
    FileInputStream in(files.platform().reading, "game/zem3.db", "can't read zem3.db");
    ASSERT_TRUE(in.isOpen());
    EXPECT_EQ(in.remaining(), size);

    std::uint64_t position = 0;
    bool failed = false;
    int stepNumber = 0;
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE("step " + std::to_string(++stepNumber));
        if (step.kind == Step::seek) {
            in.seek(step.value);
            position = step.value;
            EXPECT_EQ(in.remaining(), position < size ? size - position : 0);
            continue;
        }
        Bytes got(step.value, 0xEE);
        const std::size_t count = in.read(got.data(), got.size());
        const std::uint64_t left = failed || position >= size ? 0 : size - position;
        const std::uint64_t expected = step.value < left ? step.value : left;
        ASSERT_EQ(count, expected);
        for (std::uint64_t i = 0; i < expected; ++i) {
            ASSERT_EQ(got[i], MemoryFileSystem::generatedByte(position + i))
                << "wrong byte at " << position + i;
        }
        position += expected;
        failed = failed || expected < step.value;
        EXPECT_EQ(in.failed(), failed);
        EXPECT_EQ(in.position(), position);
        EXPECT_EQ(in.remaining(), failed || position >= size ? 0 : size - position);
    }
}

constexpr std::uint64_t twoGiB = std::uint64_t{1} << 31;
constexpr std::uint64_t fourGiB = std::uint64_t{1} << 32;

INSTANTIATE_TEST_SUITE_P(
    Sizes, LargeFileReadTest,
    testing::Values(ReadCase{"BlockReadsAcrossTwoGiB",
                             twoGiB + 3 * block,
                             {seekTo(twoGiB - 100), readOf(10), readOf(200), readOf(block)}},
                    ReadCase{"StraightReadAcrossTwoGiB",
                             twoGiB + 3 * block,
                             {seekTo(twoGiB - straight), readOf(3 * straight)}},
                    ReadCase{"TheEndOfAFileOfTwoGiBLessOne",
                             twoGiB - 1,
                             {seekTo(twoGiB - 40), readOf(20), readOf(100)}},
                    ReadCase{"BlockReadsAcrossFourGiB",
                             fourGiB + 3 * block,
                             {seekTo(fourGiB - 100), readOf(10), readOf(200), readOf(block)}},
                    ReadCase{"StraightReadAcrossFourGiB",
                             fourGiB + 3 * block,
                             {seekTo(fourGiB - straight), readOf(3 * straight)}},
                    ReadCase{"TheEndOfAFileOfFourGiBAndABit",
                             fourGiB + 50,
                             {seekTo(fourGiB + 10), readOf(20), readOf(100)}},
                    ReadCase{"BackBelowFourGiBAfterReadingAboveIt",
                             fourGiB + 3 * block,
                             {seekTo(fourGiB + 5), readOf(10), seekTo(fourGiB - 5), readOf(10)}},
                    ReadCase{"TheStartOfAFileOfFourGiBAndABit", fourGiB + 50, {readOf(100)}}),
    caseName);

const std::uint64_t threeBlocks = 3 * block + 1000;

INSTANTIATE_TEST_SUITE_P(
    Reads, FileReadTest,
    testing::Values(
        ReadCase{"SmallReadsAcrossTheBlockEnd",
                 threeBlocks,
                 {readOf(block - 5), readOf(10), readOf(100)}},
        ReadCase{"SmallReadEndingExactlyAtTheBlockEnd",
                 threeBlocks,
                 {readOf(block - 10), readOf(10), readOf(1)}},
        ReadCase{"StraightReadThatStartsInsideTheBlock",
                 threeBlocks,
                 {readOf(block - 1000), readOf(straight + 3000), readOf(10)}},
        ReadCase{"StraightReadOfExactlyTheThreshold",
                 threeBlocks,
                 {readOf(block), readOf(straight), readOf(straight - 1), readOf(7)}},
        ReadCase{
            "ReadLargerThanTheBlockAtTheStart", threeBlocks, {readOf(2 * block + 11), readOf(20)}},
        ReadCase{"ReadLargerThanTheBlockFromInsideIt",
                 threeBlocks,
                 {readOf(30), readOf(2 * block), readOf(block)}},
        ReadCase{"ReadBeyondTheEndDeliversTheRest",
                 threeBlocks,
                 {readOf(3 * block), readOf(2000), readOf(1)}},
        ReadCase{"StraightReadBeyondTheEnd",
                 threeBlocks,
                 {seekTo(threeBlocks - straight), readOf(2 * straight)}},
        ReadCase{"ExactlyTheRestOfTheFileThenOneMore",
                 threeBlocks,
                 {readOf(100), readOf(threeBlocks - 100), readOf(1)}},
        ReadCase{"SeekBackIntoTheBlock",
                 threeBlocks,
                 {readOf(1000), seekTo(10), readOf(20), readOf(straight)}},
        ReadCase{"SeekForwardPastTheBlock",
                 threeBlocks,
                 {readOf(10), seekTo(2 * block + 5), readOf(10), seekTo(block - 3), readOf(6)}},
        ReadCase{"SeekPastTheEnd", threeBlocks, {seekTo(threeBlocks + 5), readOf(1), readOf(1)}},
        ReadCase{"FileSmallerThanTheBlock", 5000, {readOf(4000), readOf(straight)}},
        ReadCase{"EmptyFile", 0, {readOf(1)}}),
    caseName);

// A database whose second record has a payload that begins a few bytes before the end of the
// first block and is read mostly straight, and a small chunk behind it from the next block.
class StraddlingRecords : public testing::Test {
  protected:
    const Timestamp firstTurn = makeTimestamp("turn of 04-01-2026");
    const Timestamp secondTurn = makeTimestamp("turn of 04-08-2026");
    const std::size_t firstPayload = block - 15 - 116 - 10 - 116 - 10 - 50;
    const Bytes first = turnRecordBytes(firstTurn, {chunkBytes("HEAD", 1, pattern(firstPayload))});
    const Bytes second = turnRecordBytes(
        secondTurn, {chunkBytes("WIDE", 2, pattern(3 * straight)), chunkBytes("TINY", 3, {9, 8})});
    const Bytes database = databaseBytes({first, second});
    // Where the fields of the second record begin in the file.
    const std::size_t secondAt = 15 + first.size();
    const std::size_t wideHeaderAt = secondAt + 116;
    const std::size_t widePayloadAt = wideHeaderAt + 10;
    const std::size_t tinyHeaderAt = widePayloadAt + 3 * straight;
    const std::size_t tinyPayloadAt = tinyHeaderAt + 10;
};

struct Loaded {
    std::vector<TurnRecord> records;
    std::string failure;
};

Loaded loadRecords(const std::string& path) {
    FileInputStream in(systemInputFiles(), path, "can't read " + path);
    Loaded loaded;
    standardOutputOf([&] {
        loaded.failure = failureOf([&] {
            Bytes magic(15);
            in.read(magic.data(), magic.size());
            while (std::optional<TurnRecord> record = readTurnRecord(in)) {
                loaded.records.push_back(std::move(*record));
            }
        });
    });
    return loaded;
}

Bytes payloadOf(const Chunk& chunk) {
    return Bytes(chunk.payload.data(), chunk.payload.data() + chunk.payload.size());
}

TEST_F(StraddlingRecords, ArePlacedAsTheTestMeansThem) {
    ASSERT_LT(widePayloadAt, block);
    ASSERT_GT(widePayloadAt + straight, block);
}

TEST_F(StraddlingRecords, ReadWholeGiveEveryPayloadByteForByte) {
    ScratchDirectory directory;
    directory.write("zem3.db", database);
    const Loaded loaded = loadRecords(directory.file("zem3.db"));
    ASSERT_EQ(loaded.failure, "");
    ASSERT_EQ(loaded.records.size(), 2u);
    ASSERT_EQ(loaded.records[1].chunks.size(), 2u);
    EXPECT_TRUE(payloadOf(loaded.records[0].chunks[0]) == pattern(firstPayload));
    EXPECT_TRUE(payloadOf(loaded.records[1].chunks[0]) == pattern(3 * straight));
    EXPECT_EQ(loaded.records[1].chunks[0].payload.capacity(), 3 * straight);
    EXPECT_TRUE(payloadOf(loaded.records[1].chunks[1]) == Bytes({9, 8}));
}

// Cut inside each field of the second record, the file is "invalid file format"; cut inside
// its first 8 bytes, the file simply ends after the first record.
TEST_F(StraddlingRecords, CutInsideEachFieldIsInvalidOrEndsBeforeTheRecord) {
    const struct {
        const char* field;
        std::size_t cut;
        const char* failure;
    } cuts[] = {
        {"record tag", secondAt + 2, ""},
        {"record length", secondAt + 6, ""},
        {"turn header", secondAt + 8 + 50, "invalid file format"},
        {"chunk header", wideHeaderAt + 5, "invalid file format"},
        {"payload, in the first block", widePayloadAt + 20, "invalid file format"},
        {"payload, at the end of the first block", block, "invalid file format"},
        {"payload, in its straight part", block + straight, "invalid file format"},
        {"payload, one byte short", tinyHeaderAt - 1, "invalid file format"},
        {"second chunk header", tinyHeaderAt + 9, "invalid file format"},
        {"second payload", tinyPayloadAt + 1, "invalid file format"},
    };
    ScratchDirectory directory;
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.field);
        directory.write("zem3.db", Bytes(database.begin(),
                                         database.begin() + static_cast<std::ptrdiff_t>(cut.cut)));
        const Loaded loaded = loadRecords(directory.file("zem3.db"));
        EXPECT_EQ(loaded.failure, cut.failure);
        if (loaded.failure.empty()) {
            EXPECT_EQ(loaded.records.size(), 1u);
        }
    }
}

}  // namespace
