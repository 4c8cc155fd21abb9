// The turn database file as a player meets it: the magic, the load and save messages, the
// bytes of the rewritten file, and what survives a save that fails part-way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/program_state.h"
#include "database/database_file.h"
#include "files/gathered_writes.h"
#include "platform/platform.h"
#include "support/case_name.h"
#include "support/fail_capture.h"
#include "support/faulty_platform.h"
#include "support/file_bytes.h"
#include "support/in_process.h"
#include "support/memory_file_system.h"
#include "support/memory_run.h"
#include "support/output_capture.h"
#include "support/run_tool.h"
#include "support/sanitizers.h"
#include "support/scratch_directory.h"
#include "support/target_command.h"

#ifndef _WIN32
#include <grp.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

const Timestamp currentTurn = makeTimestamp("03/15/2026 12:00:0");
const Timestamp earlierTurn = makeTimestamp("03/08/2026 12:00:0");
const Timestamp laterTurn = makeTimestamp("03/22/2026 12:00:0");

Bytes pattern(std::size_t count, std::uint8_t seed) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed + i * 29 + (i >> 8));
    }
    return bytes;
}

// The "MARK" chunk that a run appends to a turn that has none, when there are no minefields.
Bytes emptyMarkerChunk() {
    return chunkBytes("MARK", 0, {});
}

// A game directory for player 3 whose utility file names `currentTurn` and holds no
// minefields; there are no colour files, neither there nor in the working directory.
class Game {
  public:
    explicit Game(const Bytes& database) {
        directory.write("zem3.db", database);
        directory.write("util3.dat", timestampRecord(currentTurn));
    }

    ToolResult run(const ToolLimits& limits = {}) const {
        return runTool({"3", directory.path().string()}, directory.path().string(), limits);
    }

    std::string databaseName() const { return directory.file("zem3.db"); }
    Bytes database() const { return directory.read("zem3.db"); }

    // What a run prints while it loads the database.
    std::string loadLines(const std::vector<Timestamp>& turns, std::uint64_t bytesRead) const {
        std::string lines = "Loading " + databaseName() + "...\n";
        for (const Timestamp& turn : turns) {
            lines += "\tTurn " + std::string(turn.begin(), turn.end()) + "\n";
        }
        return lines + "\tTotal " + std::to_string(bytesRead) + " bytes read\n";
    }

    // What a run prints between loading the database and making markers.
    std::string otherFileLines() const {
        return "Loading " + directory.file("util3.dat") +
               "...\n\t0 minefield records, 0 high id, thereof 0 unique\n"
               "warning: ZEM.INI not found, assuming defaults\n";
    }

    // What a run prints from the markers on when the current turn has no "MARK" chunk.
    std::string newMarkersAndWriting() const {
        return "Creating new markers...\n\tTotal 0 markers\nWriting " + databaseName() + "...\n";
    }

    ScratchDirectory directory;
};

[[maybe_unused]] std::vector<std::string> namesIn(const fs::path& directory) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

const std::vector<std::string> gameFiles = {"util3.dat", "zem3.db"};

TEST(DatabaseLoading, MagicAloneLoadsNoTurnsAndFifteenBytes) {
    const Game game(databaseMagic());
    const ToolResult result = game.run();
    EXPECT_EQ(result.output,
              game.loadLines({}, 15) + game.otherFileLines() +
                  "ERROR: current turn not in ZEM database. Remember unpack + zem/b first\n");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(game.database(), databaseMagic());
    EXPECT_EQ(game.directory.entries(), gameFiles);
}

TEST(DatabaseLoading, MissingDatabaseIsOnlyTheErrorLineAndCreatesNothing) {
    ScratchDirectory directory;
    directory.write("util3.dat", timestampRecord(currentTurn));
    const ToolResult result = runTool({"3", directory.path().string()}, directory.path().string());
    EXPECT_EQ(result.output, "ERROR: can't open " + directory.file("zem3.db") + "\n");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errorOutput, "");
    EXPECT_EQ(directory.entries(), std::vector<std::string>{"util3.dat"});
}

struct BadMagicCase {
    const char* name;
    Bytes database;
};

class BadMagicTest : public testing::TestWithParam<BadMagicCase> {};

TEST_P(BadMagicTest, IsNotAZemDatabaseAndStaysAsItWas) {
    const Game game(GetParam().database);
    const ToolResult result = game.run();
    EXPECT_EQ(result.output,
              "Loading " + game.databaseName() + "...\nERROR: this is not a ZEM database\n");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(game.database(), GetParam().database);
    EXPECT_EQ(game.directory.entries(), gameFiles);
}

Bytes withValidRecord(const Bytes& head) {
    return concat({head, turnRecordBytes(currentTurn, {emptyMarkerChunk()})});
}

Bytes magicCutTo(std::size_t size) {
    Bytes magic = databaseMagic();
    magic.resize(size);
    return magic;
}

Bytes magicWithByte(std::size_t index, std::uint8_t value) {
    Bytes magic = databaseMagic();
    magic[index] = value;
    return withValidRecord(magic);
}

INSTANTIATE_TEST_SUITE_P(
    Heads, BadMagicTest,
    testing::Values(
        BadMagicCase{"EmptyFile", {}}, BadMagicCase{"OneByte", {'Z'}},
        BadMagicCase{"FourteenBytesOfTheMagic", magicCutTo(14)},
        BadMagicCase{"LineFeedWithoutCarriageReturn",
                     withValidRecord(ByteWriter().text("ZEM Database\n").u8(0x06))},
        BadMagicCase{"CarriageReturnWithoutLineFeed",
                     withValidRecord(ByteWriter().text("ZEM Database\r").u8(0x06))},
        BadMagicCase{"SevenInsteadOfSix", magicWithByte(14, 0x07)},
        BadMagicCase{"NoEndByte", withValidRecord(ByteWriter().text("ZEM Database\r\n"))},
        BadMagicCase{"LowerCase", withValidRecord(ByteWriter().text("zem database\r\n").u8(6))},
        BadMagicCase{"FirstByte", magicWithByte(0, 'X')},
        BadMagicCase{"HighBitOnTheSpace", magicWithByte(3, ' ' | 0x80)},
        BadMagicCase{"RecordWithoutMagic", turnRecordBytes(currentTurn, {})}),
    caseName);

struct TrailingCase {
    const char* name;
    Bytes trailing;  // the bytes behind the last record
};

// A whole record of a later turn, but with the tag "TURX".
Bytes recordTaggedTurx() {
    Bytes record = turnRecordBytes(laterTurn, {chunkBytes("DATA", 1, {7})});
    record[3] = 'X';
    return record;
}

class TrailingBytesTest : public testing::TestWithParam<TrailingCase> {};

TEST_P(TrailingBytesTest, AreCountedAsTheLoaderReadThemAndDroppedFromTheRewrittenFile) {
    const Bytes chunk = chunkBytes("INFO", 1, pattern(20, 1));
    const Bytes records = databaseBytes({turnRecordBytes(currentTurn, {chunk})});
    const Bytes& trailing = GetParam().trailing;
    const Game game(concat({records, trailing}));

    // Fewer than 8 bytes are all consumed by the attempt to read a record's tag and length;
    // of more, exactly those 8 are.
    const std::uint64_t bytesRead = records.size() + std::min<std::size_t>(trailing.size(), 8);
    const ToolResult result = game.run();
    EXPECT_EQ(result.output, game.loadLines({currentTurn}, bytesRead) + game.otherFileLines() +
                                 game.newMarkersAndWriting());
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(game.database(),
              databaseBytes({turnRecordBytes(currentTurn, {chunk, emptyMarkerChunk()})}));
    EXPECT_EQ(game.directory.entries(), gameFiles);
}

INSTANTIATE_TEST_SUITE_P(
    Trailers, TrailingBytesTest,
    testing::Values(
        TrailingCase{"None", {}}, TrailingCase{"OneByte", {0x00}},
        TrailingCase{"SevenBytesThatBeginWithTheRecordTag", ByteWriter().text("TURN").fill(3, 0)},
        TrailingCase{"EightZeroBytes", Bytes(8, 0)},
        TrailingCase{"EightBytesOfALowerCaseTag", ByteWriter().text("turn").u32(0)},
        TrailingCase{"ManyBytesOfText", ByteWriter().text("no record follows this line\r\n")},
        TrailingCase{"RecordWithAWrongTag", recordTaggedTurx()}),
    caseName);

TEST(DatabaseSaving, RecordsKeepTheirOrderAndOnlyTheFirstCurrentTurnChanges) {
    const Bytes foreignMarkers = concat({markerBytes(0x0307, 10, 20, 0, 1, 5)});
    const Bytes earlier = turnRecordBytes(earlierTurn, {chunkBytes("MARK", 1, foreignMarkers)});
    const Bytes current = turnRecordBytes(currentTurn, {chunkBytes("INFO", 3, pattern(7, 2))});
    const Bytes later = turnRecordBytes(laterTurn, {chunkBytes("DATA", 9, pattern(300, 3))});
    const Bytes database = databaseBytes({earlier, current, later, current});
    const Game game(database);

    const ToolResult result = game.run();
    EXPECT_EQ(result.output,
              game.loadLines({earlierTurn, currentTurn, laterTurn, currentTurn}, database.size()) +
                  game.otherFileLines() + game.newMarkersAndWriting());
    EXPECT_EQ(result.exitStatus, 0);
    const Bytes changed =
        turnRecordBytes(currentTurn, {chunkBytes("INFO", 3, pattern(7, 2)), emptyMarkerChunk()});
    EXPECT_EQ(game.database(), databaseBytes({earlier, changed, later, current}));
}

TEST(DatabaseSaving, OneRecordIsWrittenAsHeaderRecordAndChunksExactly) {
    const Bytes foreignMarkers =
        concat({markerBytes(0x0507, 1, 2, 3, 4712, 5), markerBytes(0x0107, 6, 7, 8, 0, 9)});
    const std::vector<Bytes> chunks = {chunkBytes("INFO", 1, pattern(50, 4)),
                                       chunkBytes("MARK", 2, foreignMarkers),
                                       chunkBytes("ZERO", 0, {})};
    const std::uint32_t chunkLength = (10 + 50) + (10 + 24) + 10;
    const Bytes database = databaseBytes({turnRecordBytes(currentTurn, chunks)});
    const Game game(database);

    const ToolResult result = game.run();
    EXPECT_EQ(result.output, game.loadLines({currentTurn}, database.size()) +
                                 game.otherFileLines() +
                                 "Modifying markers...\n\t2 markers carried over from previous "
                                 "turn\n\tTotal 2 markers\nWriting " +
                                 game.databaseName() + "...\n");
    EXPECT_EQ(result.exitStatus, 0);
    const Bytes rewritten = game.database();
    EXPECT_EQ(rewritten.size(), 15 + 116 + chunkLength);
    EXPECT_EQ(rewritten, database) << "nothing in the record changed";
}

#ifndef _WIN32

class PermissionsTest : public testing::TestWithParam<unsigned> {};

TEST_P(PermissionsTest, RewrittenDatabaseKeepsThePermissionBits) {
    const fs::perms mode = static_cast<fs::perms>(GetParam());
    const Game game(databaseBytes({turnRecordBytes(currentTurn, {})}));
    fs::permissions(game.databaseName(), mode);
    const ToolResult result = game.run();
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_EQ(game.database(), databaseBytes({turnRecordBytes(currentTurn, {emptyMarkerChunk()})}));
    EXPECT_EQ(fs::status(game.databaseName()).permissions(), mode);
}

// 0640 and 0664 are not what a new file gets under the usual umask 022.
INSTANTIATE_TEST_SUITE_P(Modes, PermissionsTest, testing::Values(0600u, 0640u, 0644u, 0664u),
                         [](const testing::TestParamInfo<unsigned>& info) {
                             char name[16];
                             std::snprintf(name, sizeof name, "Mode%04o", info.param);
                             return std::string(name);
                         });

TEST(DatabaseSaving, SymbolicLinkStaysALinkAndItsTargetIsReplaced) {
    const Bytes database = databaseBytes({turnRecordBytes(currentTurn, {})});
    ScratchDirectory directory;
    fs::create_directory(directory.path() / "store");
    writeBytes(directory.file("store/turns.db"), database);
    fs::permissions(directory.file("store/turns.db"), static_cast<fs::perms>(0640));
    fs::create_symlink("store/turns.db", directory.path() / "zem3.db");
    directory.write("util3.dat", timestampRecord(currentTurn));

    const ToolResult result = runTool({"3", directory.path().string()}, directory.path().string());
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_TRUE(fs::is_symlink(directory.path() / "zem3.db"));
    EXPECT_EQ(fs::read_symlink(directory.path() / "zem3.db"), fs::path("store/turns.db"));
    EXPECT_EQ(readBytes(directory.file("store/turns.db")),
              databaseBytes({turnRecordBytes(currentTurn, {emptyMarkerChunk()})}));
    EXPECT_EQ(fs::status(directory.file("store/turns.db")).permissions(),
              static_cast<fs::perms>(0640));
    EXPECT_EQ(directory.entries(), (std::vector<std::string>{"store", "util3.dat", "zem3.db"}));
    EXPECT_EQ(namesIn(directory.path() / "store"), std::vector<std::string>{"turns.db"})
        << "a temporary file was left beside the target";
}

// A database that the user may not write is not replaced, though the directory may be
// written: the run stops as when the file cannot be opened for writing.
TEST(DatabaseSaving, DatabaseThatMayNotBeWrittenStaysAsItWas) {
    const Bytes database = databaseBytes({turnRecordBytes(currentTurn, {})});
    const Game game(database);
    fs::permissions(game.databaseName(), static_cast<fs::perms>(0444));
    fs::permissions(game.directory.path(), fs::perms::all);
    const std::string expectedOutput = game.loadLines({currentTurn}, database.size()) +
                                       game.otherFileLines() +
                                       "Creating new markers...\n\tTotal 0 markers\n"
                                       "ERROR: can't create " +
                                       game.databaseName() + "\n";
    if (::geteuid() != 0) {
        const ToolResult result = game.run();
        EXPECT_EQ(result.output, expectedOutput);
        EXPECT_EQ(result.exitStatus, 1);
    } else {
        // The superuser may write every file, so the tool runs as "nobody" here, in a child
        // whose standard output goes to standard error, where the death test looks.
        const ScratchDirectory programPlace;
        const std::string directory = game.directory.path().string();
        const TargetArguments command({toolPathForEveryUser(programPlace), "3", directory});
        EXPECT_EXIT(
            {
                if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0 ||
                    ::chdir(directory.c_str()) != 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
                    std::_Exit(125);
                }
                ::execv(command.program(), command.argv());
                std::_Exit(127);
            },
            testing::ExitedWithCode(1), "Total 0 markers\nERROR: can't create [^\n]*zem3\\.db\n$");
    }
    EXPECT_EQ(game.database(), database);
    EXPECT_EQ(fs::status(game.databaseName()).permissions(), static_cast<fs::perms>(0444));
    EXPECT_EQ(game.directory.entries(), gameFiles);
}

#endif

// Write call numbers and what those calls do.
using WriteScripts = std::vector<std::pair<int, FaultyPlatform::WriteScript>>;
using Failure = SaveFileSystem::Failure;

// Loading and saving in-process through a file system in memory, under a platform that fails
// at one counted operation of the save, or whose write calls are scripted.
class SaveFailureTest : public testing::Test {
  protected:
    // More than the 256 KiB that the writer stages, with one payload larger than that and
    // than one write call takes, and a file system that takes 3 pieces per write call, so
    // that the file is written in four calls: the first record and the next record's headers,
    // the large payload in two calls, and the rest at the end, the payloads pieces of their own
    // between the staged headers.
    SaveFailureTest()
        : first(turnRecordBytes(earlierTurn, {chunkBytes("DATA", 1, pattern(100000, 1))})),
          second(turnRecordBytes(currentTurn, {chunkBytes("HUGE", 2, pattern(300000, 2))})),
          third(turnRecordBytes(laterTurn, {chunkBytes("TAIL", 3, pattern(50000, 3))})),
          oldDatabase(databaseBytes({first, second, third})),
          name(game + "zem3.db") {}

    void SetUp() override {
        resetProgramState();
        files.put(name, oldDatabase);
        gameDirectory = game;
        playerId = "3";
        std::string loadFailure;
        standardOutputOf([&] {
            loadFailure = failureOf([this] {
                const Platform platform = faults.platform();
                loadDatabase(platform, platform.reading.findFile(databaseFileName()));
            });
        });
        ASSERT_EQ(loadFailure, "");
        ASSERT_EQ(turnList.size(), 3u);
        // A change, so that a save that wrongly reaches the file shows.
        Chunk added(ChunkTag{'N', 'E', 'W', '!'});
        const Bytes addedPayload = {1, 2, 3};
        added.payload.append(addedPayload.data(), 3);
        turnList[2].chunks.push_back(std::move(added));
    }

    void TearDown() override {
        forgetOpenedDatabase(faults.platform());
        resetProgramState();
    }

    struct Save {
        std::string failure;  // "" when the save succeeded
        std::string output;
        std::vector<std::string> operations;
        std::vector<std::vector<std::size_t>> writeCalls;  // the sizes of their pieces
        bool signalsHeld = false;
    };

    static constexpr std::size_t piecesPerCall = 3;

    // Whether the removal of a file fails too, as in a directory that lets files be created only.
    enum class Removals { succeed, fail };

    Save save(int failingOperation, const WriteScripts& scripts = {},
              Removals removals = Removals::succeed) {
        faults.restartSaving(failingOperation);
        if (removals == Removals::fail) {
            faults.failRemovals();
        }
        faults.limitPieces(piecesPerCall);
        for (const auto& [call, script] : scripts) {
            faults.scriptWrite(call, script);
        }
        Save result;
        result.output = standardOutputOf(
            [&] { result.failure = failureOf([this] { saveDatabase(faults.platform()); }); });
        result.operations = faults.operations();
        result.writeCalls = faults.writeCalls();
        result.signalsHeld = faults.endingSignalsHeld();
        return result;
    }

    // The checks after a save that failed at operation `number`.
    void expectFailedAt(int number, const Save& result) const {
        if (number == 1) {
            EXPECT_EQ(result.failure, "can't create " + name);
            EXPECT_EQ(result.output, "ERROR: can't create " + name + "\n");
        } else {
            EXPECT_EQ(result.failure, "write error");
            EXPECT_EQ(result.output, "Writing " + name + "...\nERROR: write error\n");
        }
        EXPECT_TRUE(files.bytes(name) == oldDatabase) << "the old database changed";
        EXPECT_EQ(files.entries(game), std::vector<std::string>{"zem3.db"});
        EXPECT_EQ(files.pendingFile(), "") << "the clean-up still names a file";
        // Held only from just before the rename.
        EXPECT_EQ(result.signalsHeld, result.operations.back() == "rename");
    }

    void expectSaved(const Save& result) const {
        EXPECT_EQ(result.failure, "");
        EXPECT_EQ(result.output, "Writing " + name + "...\n");
        const Bytes thirdChanged = turnRecordBytes(
            laterTurn,
            {chunkBytes("TAIL", 3, pattern(50000, 3)), chunkBytes("NEW!", 0, {1, 2, 3})});
        EXPECT_TRUE(files.bytes(name) == databaseBytes({first, second, thirdChanged}));
        EXPECT_EQ(files.entries(game), std::vector<std::string>{"zem3.db"});
        EXPECT_EQ(files.pendingFile(), "") << "the clean-up still names a file";
        EXPECT_TRUE(result.signalsHeld);
    }

    const std::string game = "game/";  // where the database lies
    MemoryFileSystem files;
    FaultyPlatform faults{files.platform()};
    const Bytes first;
    const Bytes second;
    const Bytes third;
    const Bytes oldDatabase;
    const std::string name;
};

TEST_F(SaveFailureTest, NothingFailingSavesAfterCreateFourWritesSyncCloseAndRename) {
    const Save result = save(0);
    expectSaved(result);
    EXPECT_EQ(result.operations, (std::vector<std::string>{"create", "write", "write", "write",
                                                           "write", "sync", "close", "rename"}));
    // Magic, record prefix, header and chunk header staged: 15 + 8 + 108 + 10 bytes.
    const std::size_t headers = 15 + 8 + 108 + 10;
    const std::size_t recordHeaders = 8 + 108 + 10;
    // The large payload: as much as one call takes, then the rest.
    static_assert(GatheredWrites::callLimit < 300000 && 300000 < 2 * GatheredWrites::callLimit);
    const std::size_t cut = GatheredWrites::callLimit;
    const std::vector<std::vector<std::size_t>> calls = {
        {headers, 100000, recordHeaders}, {cut}, {300000 - cut}, {recordHeaders, 50000, 10 + 3}};
    EXPECT_EQ(result.writeCalls, calls);
}

// Whatever ends the process between the creation of the temporary file and its rename removes
// it: before each step the one temporary file is the file that the clean-up names, and the
// signals that would end the run wait from just before the rename on.
TEST_F(SaveFailureTest, TheTemporaryFileIsLeftToTheCleanUpUntilItIsRenamed) {
    std::vector<std::string> checked;
    for (const std::string operation : {"write", "sync", "close", "rename"}) {
        faults.beforeOperation(operation, [this, operation, &checked] {
            checked.push_back(operation);
            const std::vector<std::string> entries = files.entries(game);
            ASSERT_EQ(entries.size(), 2u) << operation;
            const std::string& temporary = entries[0] == "zem3.db" ? entries[1] : entries[0];
            EXPECT_EQ(files.pendingFile(), game + temporary) << operation;
            EXPECT_EQ(faults.endingSignalsHeld(), operation == "rename") << operation;
        });
    }
    expectSaved(save(0));
    EXPECT_EQ(checked, (std::vector<std::string>{"write", "sync", "close", "rename"}));
}

TEST_F(SaveFailureTest, EveryFailingOperationLeavesTheOldDatabaseAndNoTemporaryFile) {
    int operation = 1;
    for (;; ++operation) {
        ASSERT_LT(operation, 100) << "the save never succeeded";
        SCOPED_TRACE("failing operation " + std::to_string(operation));
        const Save result = save(operation);
        if (result.failure.empty()) {
            expectSaved(result);
            break;
        }
        expectFailedAt(operation, result);
    }
    // The creation, at least four write calls, the sync, the close and the rename.
    EXPECT_GE(operation, 1 + 4 + 3 + 1);
}

struct LeftBehindCase {
    const char* name;
    int failingOperation;           // 0: none
    const char* otherPrograms;      // the operation before which they act; "" for none
    bool databaseReplaced;          // by another program: the save ends as changed
    bool temporaryFileRemoved;      // by another run, as a leftover
    bool named;                     // the temporary file is named as left behind
    bool cannotBeLookedAt = false;  // nor opened to tell whether it is still there
};

class LeftBehindTest : public SaveFailureTest,
                       public testing::WithParamInterface<LeftBehindCase> {};

// A temporary file that can be neither renamed nor removed (a directory that lets files be
// created only, say) is named, so that the player can remove it, whatever ended the save; one
// that another run has removed meanwhile is not there to be named.
TEST_P(LeftBehindTest, TheTemporaryFileIsNamedWhenItIsStillThere) {
    const LeftBehindCase& testCase = GetParam();
    std::string temporary;
    if (*testCase.otherPrograms != '\0') {
        faults.beforeOperation(testCase.otherPrograms, [&] {
            const std::vector<std::string> entries = files.entries(game);
            ASSERT_EQ(entries.size(), 2u);
            temporary = entries[0] == "zem3.db" ? entries[1] : entries[0];
            if (testCase.databaseReplaced) {
                files.change(name, {MemoryFileSystem::ChangeKind::replaced, oldDatabase});
            }
            if (testCase.temporaryFileRemoved) {
                files.remove(game + temporary);
            }
        });
    }
    if (testCase.cannotBeLookedAt) {
        faults.refuseOpeningExisting("zem3.db.");
    }
    const Save result = save(testCase.failingOperation, {}, Removals::fail);
    const std::vector<std::string> entries = files.entries(game);
    if (temporary.empty()) {
        ASSERT_EQ(entries.size(), 2u);
        temporary = entries[0] == "zem3.db" ? entries[1] : entries[0];
    }
    EXPECT_EQ(temporary.rfind("zem3.db.", 0), 0u) << temporary;
    EXPECT_EQ(entries.size(), testCase.temporaryFileRemoved ? 1u : 2u);
    const std::string ending =
        testCase.databaseReplaced
            ? name + " was changed by another program during this run; it was left as it is"
            : "write error";
    const std::string message =
        testCase.named ? ending + "; " + game + temporary + " was left behind" : ending;
    EXPECT_EQ(result.failure, message);
    EXPECT_EQ(result.output, "Writing " + name + "...\nERROR: " + message + "\n");
    EXPECT_TRUE(files.bytes(name) == oldDatabase) << "the old database changed";
    if (!testCase.temporaryFileRemoved) {
        files.remove(game + temporary);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, LeftBehindTest,
    testing::Values(LeftBehindCase{"FailingSync", 6, "", false, false, true},
                    LeftBehindCase{"FailingRename", 8, "", false, false, true},
                    LeftBehindCase{"ChangedByAnotherProgram", 0, "sync", true, false, true},
                    LeftBehindCase{"ChangedAndRemovedByAnotherRun", 0, "sync", true, true, false},
                    LeftBehindCase{"FailingRenameOfAFileRemovedByAnotherRun", 0, "sync", false,
                                   true, false},
                    // What may be there is named.
                    LeftBehindCase{"FailingRenameOfAFileThatCannotBeLookedAt", 8, "", false, false,
                                   true, true}),
    caseName);

struct FailingOperationCase {
    const char* name;
    int number;             // counted from 1
    const char* operation;  // what the save does at that step
};

class FailingOperationTest : public SaveFailureTest,
                             public testing::WithParamInterface<FailingOperationCase> {};

TEST_P(FailingOperationTest, LeavesTheOldDatabaseAndNoTemporaryFile) {
    const Save result = save(GetParam().number);
    ASSERT_GE(result.operations.size(), static_cast<std::size_t>(GetParam().number));
    EXPECT_EQ(result.operations[static_cast<std::size_t>(GetParam().number - 1)],
              GetParam().operation);
    expectFailedAt(GetParam().number, result);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, FailingOperationTest,
    testing::Values(FailingOperationCase{"CreatingTheTemporaryFile", 1, "create"},
                    FailingOperationCase{"WritingTheFirstRecords", 2, "write"},
                    FailingOperationCase{"WritingTheLargePayloadThrough", 3, "write"},
                    FailingOperationCase{"WritingTheLargePayloadsRest", 4, "write"},
                    FailingOperationCase{"WritingTheLastRecord", 5, "write"},
                    FailingOperationCase{"Syncing", 6, "sync"},
                    FailingOperationCase{"Closing", 7, "close"},
                    FailingOperationCase{"Renaming", 8, "rename"}),
    caseName);

struct ScriptedWriteCase {
    const char* name;
    WriteScripts scripts;
    bool saved;
    std::vector<std::string> operations;
};

class ScriptedWriteTest : public SaveFailureTest,
                          public testing::WithParamInterface<ScriptedWriteCase> {};

TEST_P(ScriptedWriteTest, SavesTheWholeFileOrFailsWithWriteErrorAndKeepsTheOldOne) {
    const Save result = save(0, GetParam().scripts);
    if (GetParam().saved) {
        expectSaved(result);
    } else {
        expectFailedAt(2, result);  // any operation after the creation
    }
    EXPECT_EQ(result.operations, GetParam().operations);
}

using Operations = std::vector<std::string>;
const Operations savedInFourWrites = {"create", "write", "write", "write",
                                      "write",  "sync",  "close", "rename"};
const Operations savedInFiveWrites = {"create", "write", "write", "write", "write",
                                      "write",  "sync",  "close", "rename"};

// The four write calls are about 100 KB, 256 KiB, 38 KB and 50 KB (see SaveFailureTest).
INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptedWriteTest,
    testing::Values(
        ScriptedWriteCase{
            "InterruptedCallIsRepeated", {{1, {0, Failure::interrupted}}}, true, savedInFiveWrites},
        ScriptedWriteCase{"InterruptedLargePayloadIsRepeated",
                          {{2, {0, Failure::interrupted}}},
                          true,
                          savedInFiveWrites},
        // The rest of the large payload, 250,000 bytes, then fits into one call.
        ScriptedWriteCase{
            "ShortCallIsContinued", {{2, {50000, Failure::none}}}, true, savedInFourWrites},
        ScriptedWriteCase{
            "ShortLastCallIsContinued", {{4, {1, Failure::none}}}, true, savedInFiveWrites},
        ScriptedWriteCase{
            "FailingFirstCall", {{1, {0, Failure::other}}}, false, {"create", "write", "close"}},
        ScriptedWriteCase{"FailingAfterAShortCall",
                          {{1, {50000, Failure::none}}, {2, {10, Failure::other}}},
                          false,
                          {"create", "write", "write", "close"}},
        ScriptedWriteCase{"FailingAfterAnInterruptedCall",
                          {{1, {0, Failure::interrupted}}, {2, {0, Failure::other}}},
                          false,
                          {"create", "write", "write", "close"}},
        ScriptedWriteCase{"FailingLastCall",
                          {{4, {20000, Failure::other}}},
                          false,
                          {"create", "write", "write", "write", "write", "close"}}),
    caseName);

#ifndef _WIN32

struct ShortWriteCase {
    const char* name;
    std::size_t payloadSize;      // of the one chunk of the current turn
    std::uint64_t fileSizeLimit;  // below the size of the database
};

class ShortWriteTest : public testing::TestWithParam<ShortWriteCase> {};

TEST_P(ShortWriteTest, FullDiskIsAWriteErrorAndKeepsTheOldDatabase) {
    const Bytes database = databaseBytes({turnRecordBytes(
        currentTurn, {chunkBytes("DATA", 1, pattern(GetParam().payloadSize, 5))})});
    ASSERT_LT(GetParam().fileSizeLimit, database.size());
    const Game game(database);

    ToolLimits limits;
    limits.fileSizeBytes = GetParam().fileSizeLimit;
    const ToolResult result = game.run(limits);
    EXPECT_EQ(result.output, game.loadLines({currentTurn}, database.size()) +
                                 game.otherFileLines() + game.newMarkersAndWriting() +
                                 "ERROR: write error\n");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errorOutput, "");
    EXPECT_TRUE(game.database() == database) << "the old database changed";
    EXPECT_EQ(game.directory.entries(), gameFiles);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, ShortWriteTest,
    testing::Values(ShortWriteCase{"FailsInTheOnlyWriteCall", 64 * 1024, 16 * 1024},
                    ShortWriteCase{"LargePayloadWrittenPastTheLimit", 600 * 1024, 400 * 1024}),
    caseName);

TEST(DatabaseLoading, HugeChunkSizeInASmallFileIsRefusedWithoutReservingMemory) {
    if (underAddressSanitizer) {
        GTEST_SKIP() << "AddressSanitizer needs more address space than the bound allows";
    }
    const Bytes database =
        concat({databaseMagic(),
                ByteWriter()
                    .text("TURN")
                    .u32(std::numeric_limits<std::int32_t>::max())
                    .bytes(turnHeader(currentTurn))
                    .text("HUGE")
                    .u32(std::numeric_limits<std::int32_t>::max() - 10)  // fits its record
                    .u16(1)
                    .fill(100, 0x77)});
    const Game game(database);
    ToolLimits limits;
    limits.addressSpaceBytes = 64u << 20;
    const ToolResult result = game.run(limits);
    EXPECT_EQ(result.output, "Loading " + game.databaseName() + "...\n\tTurn " +
                                 std::string(currentTurn.begin(), currentTurn.end()) +
                                 "\nERROR: invalid file format\n");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errorOutput, "");
    EXPECT_EQ(game.database(), database);
}

#endif

}  // namespace
