// Reading the utility file in-process: record framing, the minefields kept in minefieldTable,
// the current time stamp, and the summary line, for small hand-built files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "base/program_state.h"
#include "platform/platform.h"
#include "support/case_name.h"
#include "support/fail_capture.h"
#include "support/file_bytes.h"
#include "support/in_process.h"
#include "support/output_capture.h"
#include "support/scratch_directory.h"
#include "utility/utility_file.h"

namespace {

struct Minefield {
    int id;
    int x;
    int y;
    int owner;
    std::int32_t units;
};

bool operator==(const Minefield& a, const Minefield& b) {
    return a.id == b.id && a.x == b.x && a.y == b.y && a.owner == b.owner && a.units == b.units;
}

std::ostream& operator<<(std::ostream& out, const Minefield& m) {
    return out << "(" << m.id << ", " << m.x << ", " << m.y << ", " << m.owner << ", " << m.units
               << ")";
}

// The table as the marker generation walks it: in id order.
std::vector<Minefield> tableContent() {
    std::vector<Minefield> content;
    minefieldTable.forEachInIdOrder([&content](const MinefieldRecord& record) {
        content.push_back({record.id, record.x, record.y, record.owner, record.units});
    });
    return content;
}

// The first 18 bytes of `bytes` as a time stamp.
Timestamp timestampOf(const Bytes& bytes) {
    Timestamp timestamp{};
    std::copy_n(bytes.begin(), timestamp.size(), timestamp.begin());
    return timestamp;
}

Bytes bytesOf(const Timestamp& timestamp) {
    return Bytes(timestamp.begin(), timestamp.end());
}

const Timestamp noTimestamp{};
const Timestamp firstStamp = makeTimestamp("first turn stamp");
const Timestamp secondStamp = makeTimestamp("second turn stamp");

class UtilityFileFixture {
  protected:
    UtilityFileFixture() { resetProgramState(); }
    ~UtilityFileFixture() { resetProgramState(); }

    // Loads `bytes` as util7.dat of the scratch game directory; returns what was printed.
    std::string load(const Bytes& bytes) {
        game.write("util7.dat", bytes);
        gameDirectory = game.withSlash();
        playerId = "7";
        std::string failure;
        const std::string output = standardOutputOf(
            [&] { failure = failureOf([] { loadUtilityFile(systemInputFiles()); }); });
        EXPECT_EQ(failure, "") << "loadUtilityFile failed";
        return output;
    }

    std::string loadingLine() const { return "Loading " + game.file("util7.dat") + "...\n"; }

    ScratchDirectory game;
};

struct UtilityCase {
    const char* name;
    Bytes file;
    std::string summary;  // the line behind the "Loading " line
    std::vector<Minefield> table;
    Timestamp timestamp;
};

class UtilityFileRecords : public testing::TestWithParam<UtilityCase>,
                           protected UtilityFileFixture {};

TEST_P(UtilityFileRecords, FillTheTableAndTheTimestamp) {
    const UtilityCase& row = GetParam();
    EXPECT_EQ(load(row.file), loadingLine() + row.summary);
    EXPECT_EQ(tableContent(), row.table);
    EXPECT_EQ(currentTimestamp, row.timestamp);
}

INSTANTIATE_TEST_SUITE_P(
    SmallFiles, UtilityFileRecords,
    testing::Values(
        UtilityCase{"EmptyFile",
                    {},
                    "\t0 minefield records, 0 high id, thereof 0 unique\n",
                    {},
                    noTimestamp},
        UtilityCase{"OnlyIdsAbove500AsSignedNumbersAreKept",
                    concat({minefieldRecord(501, 10, 11, 1, 100),  // the lowest high id
                            minefieldRecord(500, 20, 21, 2, 200),  // highest low id
                            minefieldRecord(0, 1, 1, 1, 1),
                            minefieldRecord(-32768, 30, 31, 3, 300),  // id field 0x8000
                            minefieldRecord(-1, 40, 41, 4, 400),      // id field 0xFFFF
                            minefieldRecord(32767, -5, -6, 11, -7)}),
                    "\t6 minefield records, 2 high id, thereof 2 unique\n",
                    {{501, 10, 11, 1, 100}, {32767, -5, -6, 11, -7}},
                    noTimestamp},
        UtilityCase{"LaterRecordOfAnIdWins",
                    concat({minefieldRecord(700, 1, 2, 3, 4), minefieldRecord(600, 5, 6, 7, 8),
                            minefieldRecord(700, 9, 10, 11, 12)}),
                    "\t3 minefield records, 3 high id, thereof 2 unique\n",
                    {{600, 5, 6, 7, 8}, {700, 9, 10, 11, 12}},
                    noTimestamp},
        UtilityCase{"MinefieldPayload30SkipsTheLast12Bytes",
                    ByteWriter()
                        .u16(0)   // type: minefield
                        .u16(30)  // payload size
                        .bytes(minefieldPayload(610, 1, 2, 3, 4))
                        // 12 more payload bytes, shaped like a time stamp record of 8 bytes
                        .u16(13)
                        .u16(8)
                        .text("WRONG!!!")
                        .bytes(minefieldRecord(611, 5, 6, 7, 8)),
                    "\t2 minefield records, 2 high id, thereof 2 unique\n",
                    {{610, 1, 2, 3, 4}, {611, 5, 6, 7, 8}},
                    noTimestamp},
        UtilityCase{"MinefieldPayload10StillReads18Bytes",
                    ByteWriter()
                        .u16(0)       // type: minefield
                        .u16(10)      // payload size
                        .u16(601)     // id
                        .u16(11)      // x
                        .u16(12)      // y
                        .u16(3)       // owner
                        .u16(0x4321)  // low half of units; the rest is read from behind
                        // the next record begins at payload start + 10
                        .u16(0)   // type: minefield; also the high half of the units above
                        .u16(18)  // payload size
                        .bytes(minefieldPayload(602, 21, 22, 4, 100000)),
                    "\t2 minefield records, 2 high id, thereof 2 unique\n",
                    {{601, 11, 12, 3, 0x4321}, {602, 21, 22, 4, 100000}},
                    noTimestamp},
        UtilityCase{"MinefieldPayload0ReadsTheNextHeaderAgain",
                    ByteWriter()
                        .u16(0)  // type: minefield
                        .u16(0)  // payload size: the next header is at this same place
                        // read as id 0, x 18, y 603, ... and then read again as a record
                        .bytes(minefieldRecord(603, 31, 32, 5, 900)),
                    "\t2 minefield records, 1 high id, thereof 1 unique\n",
                    {{603, 31, 32, 5, 900}},
                    noTimestamp},
        UtilityCase{"LaterTimestampWins",
                    concat({timestampRecord(firstStamp), minefieldRecord(650, 1, 1, 1, 1),
                            timestampRecord(secondStamp)}),
                    "\t1 minefield records, 1 high id, thereof 1 unique\n",
                    {{650, 1, 1, 1, 1}},
                    secondStamp},
        UtilityCase{
            "ShortTimestampAtTheEndReplacesOnlyTheBytesRead",
            ByteWriter()
                .bytes(timestampRecord(firstStamp))
                .bytes(minefieldRecord(660, 2, 2, 2, 2))
                .u16(13)       // type: time stamp
                .u16(18)       // payload size
                .text("NEW"),  // the file ends after 3 of the 18 bytes
            "\t1 minefield records, 1 high id, thereof 1 unique\n",
            {{660, 2, 2, 2, 2}},
            makeTimestamp("NEWst turn stamp")},
        UtilityCase{
            "TimestampPayload5StillReads18Bytes",
            ByteWriter()
                .u16(13)  // type: time stamp
                .u16(5)   // payload size
                .text("ABCDE")
                .bytes(minefieldRecord(670, 3, 3, 3, 3)),  // begins at payload + 5
            "\t1 minefield records, 1 high id, thereof 1 unique\n",
            {{670, 3, 3, 3, 3}},
            timestampOf(concat({ByteWriter().text("ABCDE"), minefieldRecord(670, 3, 3, 3, 3)}))},
        UtilityCase{
            "OtherTypesArePassedOver",
            concat({utilityRecord(1, {}),
                    // payloads that hold a minefield or a time stamp record
                    utilityRecord(12, minefieldRecord(900, 9, 9, 9, 9)),
                    utilityRecord(14, timestampRecord(secondStamp)),
                    utilityRecord(0x0100, minefieldPayload(901, 9, 9, 9, 9)),
                    utilityRecord(0x0D00, bytesOf(secondStamp)), minefieldRecord(680, 4, 4, 4, 4),
                    utilityRecord(2, {}), utilityRecord(0xFFFF, ByteWriter().fill(3, 0)),
                    utilityRecord(5, ByteWriter().fill(0xFFFF, 0x07)),
                    minefieldRecord(681, 5, 5, 5, 5), utilityRecord(3, {})}),
            "\t2 minefield records, 2 high id, thereof 2 unique\n",
            {{680, 4, 4, 4, 4}, {681, 5, 5, 5, 5}},
            noTimestamp},
        UtilityCase{"OneStrayByteAtTheEnd",
                    concat({minefieldRecord(690, 6, 6, 6, 6), ByteWriter().u8(0)}),
                    "\t1 minefield records, 1 high id, thereof 1 unique\n",
                    {{690, 6, 6, 6, 6}},
                    noTimestamp},
        UtilityCase{"TwoStrayBytesAtTheEnd",
                    concat({minefieldRecord(690, 6, 6, 6, 6), ByteWriter().u16(0)}),
                    "\t1 minefield records, 1 high id, thereof 1 unique\n",
                    {{690, 6, 6, 6, 6}},
                    noTimestamp},
        UtilityCase{"ThreeStrayBytesAtTheEnd",
                    concat({timestampRecord(firstStamp), minefieldRecord(690, 6, 6, 6, 6),
                            ByteWriter().u16(0).u8(18)}),
                    "\t1 minefield records, 1 high id, thereof 1 unique\n",
                    {{690, 6, 6, 6, 6}},
                    firstStamp},
        UtilityCase{
            "MinefieldPayloadSizeBehindTheEnd",
            ByteWriter()
                .bytes(minefieldRecord(695, 7, 7, 7, 7))
                .u16(0)     // type: minefield
                .u16(1000)  // payload size; only the 18 bytes of the record follow
                .bytes(minefieldPayload(696, 8, 8, 8, 8)),
            "\t2 minefield records, 2 high id, thereof 2 unique\n",
            {{695, 7, 7, 7, 7}, {696, 8, 8, 8, 8}},
            noTimestamp},
        UtilityCase{
            "OtherPayloadSizeBehindTheEnd",
            ByteWriter()
                .bytes(minefieldRecord(697, 7, 7, 7, 7))
                .u16(9)    // type: not interpreted
                .u16(500)  // payload size; 22 bytes follow
                .bytes(minefieldRecord(698, 8, 8, 8, 8)),
            "\t1 minefield records, 1 high id, thereof 1 unique\n",
            {{697, 7, 7, 7, 7}},
            noTimestamp},
        UtilityCase{"TimestampPayloadSizeBehindTheEnd",
                    ByteWriter()
                        .u16(13)   // type: time stamp
                        .u16(400)  // payload size; only the 18 bytes of the stamp follow
                        .bytes(bytesOf(secondStamp)),
                    "\t0 minefield records, 0 high id, thereof 0 unique\n",
                    {},
                    secondStamp}),
    caseName);

class UtilityFileContent : public testing::Test, protected UtilityFileFixture {};

TEST_F(UtilityFileContent, KeepsTheWholeRecordAsRead) {
    // The 18 bytes of a record with payload size 10 reach into the next record: its type and
    // size become the top of the units and the first uninterpreted bytes.
    load(ByteWriter()
             .u16(0)   // type: minefield
             .u16(10)  // payload size
             .u16(601)
             .u16(1)
             .u16(2)
             .u16(3)
             .u16(0xFFFE)  // id, x, y, owner, low half of units
             .u16(0)       // next record: type
             .u16(18)      // and payload size
             .bytes(minefieldPayload(-3, 0x1234, 0, 0, 0)));
    bool seen = false;
    minefieldTable.forEachInIdOrder([&seen](const MinefieldRecord& record) {
        if (record.id != 601) {
            return;
        }
        seen = true;
        EXPECT_EQ(record.units, 0xFFFE);
        EXPECT_EQ(record.rest, (std::array<std::uint8_t, 6>{18, 0, 0xFD, 0xFF, 0x34, 0x12}));
    });
    EXPECT_TRUE(seen);
    EXPECT_EQ(minefieldTable.size(), 1u);
}

TEST_F(UtilityFileContent, KeepsTheUninterpretedBytesOfEachRecord) {
    load(concat(
        {minefieldRecord(800, 1, 2, 3, -2147483647 - 1), minefieldRecord(32767, 0, 0, 0, -1)}));
    std::vector<std::array<std::uint8_t, 6>> rests;
    minefieldTable.forEachInIdOrder(
        [&rests](const MinefieldRecord& record) { rests.push_back(record.rest); });
    const std::array<std::uint8_t, 6> pattern{0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5};
    EXPECT_EQ(rests, (std::vector<std::array<std::uint8_t, 6>>{pattern, pattern}));
    EXPECT_EQ(tableContent(),
              (std::vector<Minefield>{{800, 1, 2, 3, -2147483647 - 1}, {32767, 0, 0, 0, -1}}));
}

TEST_F(UtilityFileContent, EveryHighIdComesOutOnceInAscendingOrder) {
    // Every high id there is, from the highest down, with a low id now and then between.
    ByteWriter file;
    std::vector<Minefield> expected;
    for (int id = 32767; id >= 501; --id) {
        const Minefield field{id, id % 1000, -(id % 777), id % 11 + 1, id * 1000};
        file.bytes(minefieldRecord(static_cast<std::int16_t>(field.id),
                                   static_cast<std::int16_t>(field.x),
                                   static_cast<std::int16_t>(field.y),
                                   static_cast<std::int16_t>(field.owner), field.units));
        if (id % 1000 == 0) {
            file.bytes(minefieldRecord(static_cast<std::int16_t>(id / 1000), 0, 0, 0, 0));
        }
        expected.push_back(field);
    }
    std::reverse(expected.begin(), expected.end());

    EXPECT_EQ(load(file),
              loadingLine() + "\t32299 minefield records, 32267 high id, thereof 32267 unique\n");
    const std::vector<Minefield> content = tableContent();
    ASSERT_EQ(content.size(), expected.size());
    EXPECT_TRUE(content == expected);
    EXPECT_EQ(content.front().id, 501);
    EXPECT_EQ(content.back().id, 32767);
}

}  // namespace
