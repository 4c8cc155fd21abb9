// Whole runs on game directories made by the project's generator, zem10k_generate: the tool
// rewrites only the current turn, a second run changes nothing, and the generator itself gives
// the same files for the same seed and refuses what the files cannot hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/little_endian.h"
#include "support/case_name.h"
#include "support/file_bytes.h"
#include "support/run_tool.h"
#include "support/scratch_directory.h"

#ifndef ZEM10K_GENERATE_PATH
#error "the build defines ZEM10K_GENERATE_PATH, the path of the built zem10k_generate"
#endif

namespace {

// The generator, started directly as the tool is: not through a shell, whose own start under
// Wine fails now and then like any program's (runExecutable tries such a start again; a
// shell that never started leaves no output file behind).
ToolResult runGenerator(const std::vector<std::string>& arguments) {
    // The path is made absolute against the current directory of the test process, so the
    // generator is still found if it is started from another directory.
    return runExecutable(std::filesystem::absolute(ZEM10K_GENERATE_PATH).string(), arguments);
}

// The turn records of a database, each as its bytes.
std::vector<Bytes> turnRecords(const Bytes& database) {
    // Bytes in front of the first turn record. The large database test below copies the same 15
    // bytes when it builds databases of its own.
    constexpr std::size_t magicSize = 15;
    // The fixed part of a record. The payload length is a 32-bit number at offset 4 of it, and the
    // payload follows behind the 116 bytes. With a payload of 100 bytes the first record runs from
    // 15 to 231, where the next one starts.
    constexpr std::size_t recordHeadSize = 8 + 108;
    std::vector<Bytes> records;
    std::size_t next = magicSize;
    // A whole head must be left before the length in it is read, so a rest of fewer than 116 bytes
    // ends the loop.
    while (next + recordHeadSize <= database.size()) {
        const std::size_t end =
            next + recordHeadSize + static_cast<std::size_t>(loadS32(database.data() + next + 4));
        // A record whose payload would run past the end is not added, and next stays at its start,
        // so the check below reports the cut record.
        if (end > database.size()) {
            break;
        }
        records.emplace_back(database.begin() + static_cast<std::ptrdiff_t>(next),
                             database.begin() + static_cast<std::ptrdiff_t>(end));
        next = end;
    }
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in this
    // function. The records found so far are still returned, so callers check the count before
    // they index.
    EXPECT_EQ(next, database.size()) << "the database does not end with a whole turn record";
    return records;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// One value of --mark-chunks with the marker lines that the tool must print in its first and
// second run on that game directory.
struct GeneratedCase {
    const char* name;
    std::string markChunks;
    // Both texts end with a line break, as the test expects the "Writing" line directly behind
    // them.
    std::string firstRunMarkers;
    std::string secondRunMarkers;
};

class GeneratedGame : public testing::TestWithParam<GeneratedCase> {};

TEST_P(GeneratedGame, ToolRewritesTheCurrentTurnOnceAndThenNothing) {
    ScratchDirectory game;
    // The tool runs from a directory apart from the game, and the expected output below names the
    // colour files by their paths in the game directory.
    ScratchDirectory working;
    // Without --player the generator writes the files of player 3, which the names checked below
    // rely on. Turn 2 of 3 is the current one, so there is a turn on either side of it to compare.
    const ToolResult generated = runGenerator({"--out",
                                               game.path().string(),
                                               "--turns",
                                               "3",
                                               "--turn-bytes",
                                               "6000",
                                               "--chunks-min",
                                               "2",
                                               "--chunks-max",
                                               "5",
                                               "--minefields",
                                               "120",
                                               "--current-turn",
                                               "2",
                                               "--mark-chunks",
                                               GetParam().markChunks,
                                               "--foreign-markers",
                                               "3",
                                               "--seed",
                                               "77"});
    ASSERT_EQ(generated.exitStatus, 0) << generated.errorOutput;
    // rfind with position 0 matches at the very start of the text or not at all.
    EXPECT_EQ(generated.output.rfind("wrote ", 0), 0u) << generated.output;
    // The first line break must be the last character. For empty output both sides would be npos
    // and equal, so it is the check above that catches a silent generator.
    EXPECT_EQ(generated.output.find('\n'), generated.output.size() - 1) << "not one line";
    EXPECT_EQ(generated.errorOutput, "");
    EXPECT_EQ(game.entries(),
              (std::vector<std::string>{"util3.dat", "zem.ini", "zem3.db", "zemclr3.ini"}));
    // Read before the first run, because the tool rewrites this file in place.
    const Bytes original = game.read("zem3.db");

    const ToolResult first = runTool({"3", game.path().string()}, working.path().string());
    ASSERT_EQ(first.exitStatus, 0) << first.output;
    // One unbroken piece of text from the byte count to the "Writing" line, so an extra or missing
    // line between them fails. The turn lines printed before it are not compared here.
    EXPECT_TRUE(contains(first.output, "\tTotal " + std::to_string(original.size()) +
                                           " bytes read\nLoading " + game.file("util3.dat") +
                                           "...\n\t120 minefield records, 120 high id, thereof "
                                           "120 unique\nLoading " +
                                           game.file("zem.ini") + "...\nLoading " +
                                           game.file("zemclr3.ini") + "...\n" +
                                           GetParam().firstRunMarkers + "Writing " +
                                           game.file("zem3.db") + "...\n"))
        << first.output;
    const Bytes afterFirst = game.read("zem3.db");
    const std::vector<Bytes> turnsBefore = turnRecords(original);
    const std::vector<Bytes> turnsAfter = turnRecords(afterFirst);
    // The counts must hold before the records are indexed.
    ASSERT_EQ(turnsBefore.size(), 3u);
    ASSERT_EQ(turnsAfter.size(), 3u);
    EXPECT_TRUE(turnsAfter[0] == turnsBefore[0]) << "the turn before the current one changed";
    // Without this check a tool that writes back what it read would pass the comparisons of the
    // neighbouring turns.
    EXPECT_FALSE(turnsAfter[1] == turnsBefore[1]) << "the current turn did not change";
    EXPECT_TRUE(turnsAfter[2] == turnsBefore[2]) << "the turn behind the current one changed";

    const ToolResult second = runTool({"3", game.path().string()}, working.path().string());
    EXPECT_EQ(second.exitStatus, 0) << second.output;
    // The line break in front ties the marker lines to the start of a line, directly behind the
    // loading lines.
    EXPECT_TRUE(contains(second.output, "\n" + GetParam().secondRunMarkers + "Writing "))
        << second.output;
    // Compares the whole file, the bytes before the first record included. A marker added twice or
    // put in another order would show here.
    EXPECT_TRUE(game.read("zem3.db") == afterFirst) << "the second run changed the database";
}

// With a chunk present, the 3 foreign markers stay and 120 are made, 123 in both runs; were the
// tool's own markers kept as well, the second run would count 243. Without a chunk, the first run
// creates one with 120 markers and no foreign ones, although --foreign-markers is 3. The second
// run then finds that chunk and modifies it, with 0 carried over.
INSTANTIATE_TEST_SUITE_P(
    MarkChunks, GeneratedGame,
    testing::Values(GeneratedCase{"EveryTurnHasOne", "yes",
                                  "Modifying markers...\n\t3 markers carried over from previous "
                                  "turn\n\tTotal 123 markers\n",
                                  "Modifying markers...\n\t3 markers carried over from previous "
                                  "turn\n\tTotal 123 markers\n"},
                    GeneratedCase{"NoTurnHasOne", "no",
                                  "Creating new markers...\n\tTotal 120 markers\n",
                                  "Modifying markers...\n\t0 markers carried over from previous "
                                  "turn\n\tTotal 120 markers\n"}),
    caseName);

// A database large enough that the tool takes its memory in one piece and reads most payloads
// straight into their buffers, over 8 MiB: the run must give exactly what it gives for the
// current turn alone, the other turns unchanged around it, and the same output from the utility
// file on.
TEST(GeneratedGame, LargeDatabaseGivesWhatItsCurrentTurnAloneGives) {
    ScratchDirectory game;
    ScratchDirectory working;
    const ToolResult generated = runGenerator(
        {"--out", game.path().string(), "--turns", "70", "--turn-bytes", "134101", "--chunks-min",
         "2", "--chunks-max", "30", "--minefields", "300", "--current-turn", "35", "--seed", "5"});
    ASSERT_EQ(generated.exitStatus, 0) << generated.errorOutput;
    const Bytes large = game.read("zem3.db");
    // Makes sure that the database has the size this test is about: 70 times 134101 is 9387070,
    // above the 8388608 bytes of 8 MiB.
    ASSERT_GT(large.size(), 8u * 1024 * 1024);
    const std::vector<Bytes> turns = turnRecords(large);
    ASSERT_EQ(turns.size(), 70u);
    const Bytes magic(large.begin(), large.begin() + 15);
    // Cuts off the turn lines and the byte count, which differ between the two databases. Output
    // without the byte count is returned whole.
    const auto afterLoading = [](const std::string& output) {
        const std::size_t end = output.find(" bytes read\n");
        return end == std::string::npos ? output : output.substr(end);
    };

    // Index 34 is turn 35, the one named by --current-turn. The utility and colour files stay in
    // place, so both runs work from the same input apart from the other turns.
    game.write("zem3.db", concat({magic, turns[34]}));
    const ToolResult alone = runTool({"3", game.path().string()}, working.path().string());
    ASSERT_EQ(alone.exitStatus, 0) << alone.output;
    const std::vector<Bytes> currentAlone = turnRecords(game.read("zem3.db"));
    ASSERT_EQ(currentAlone.size(), 1u);
    // If the run changed nothing, the comparison with the large database would prove nothing about
    // the rewriting.
    ASSERT_FALSE(currentAlone[0] == turns[34]) << "the run did not change the current turn";

    // Puts back the generated database, so this run also starts from the unchanged turn 35 and not
    // from the result of the run before.
    game.write("zem3.db", large);
    const ToolResult whole = runTool({"3", game.path().string()}, working.path().string());
    ASSERT_EQ(whole.exitStatus, 0) << whole.output;
    // Both runs use the same game directory, so the paths in their output are equal and the text
    // can be compared as it is.
    EXPECT_EQ(afterLoading(whole.output), afterLoading(alone.output));
    std::vector<Bytes> expected = turns;
    expected[34] = currentAlone[0];
    // Built from whole records and not patched into the old bytes, because the rewritten turn may
    // have another length, which moves the turns behind it.
    Bytes expectedDatabase = magic;
    for (const Bytes& turn : expected) {
        expectedDatabase.insert(expectedDatabase.end(), turn.begin(), turn.end());
    }
    EXPECT_TRUE(game.read("zem3.db") == expectedDatabase);
}

TEST(Generator, GivesTheSameFilesForTheSameSeedOnly) {
    ScratchDirectory first;
    ScratchDirectory second;
    ScratchDirectory other;
    const std::vector<std::string> options = {"--turns",      "2",  "--turn-bytes", "3000",
                                              "--minefields", "40", "--player",     "7"};
    // Everything but the directory and the seed is the same in each call, so a difference between
    // the files comes from the seed.
    auto generate = [&options](const ScratchDirectory& into, const std::string& seed) {
        std::vector<std::string> arguments = {"--out", into.path().string(), "--seed", seed};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return runGenerator(arguments).exitStatus;
    };
    ASSERT_EQ(generate(first, "12"), 0);
    ASSERT_EQ(generate(second, "12"), 0);
    ASSERT_EQ(generate(other, "13"), 0);

    const std::vector<std::string> names = {"util7.dat", "zem.ini", "zem7.db", "zemclr7.ini"};
    ASSERT_EQ(first.entries(), names);
    for (const std::string& name : names) {
        EXPECT_TRUE(first.read(name) == second.read(name)) << name << " differs for one seed";
    }
    // A different seed must show in the database and the utility file; the two colour files are
    // not compared for it.
    EXPECT_FALSE(first.read("zem7.db") == other.read("zem7.db")) << "the seed changed nothing";
    EXPECT_FALSE(first.read("util7.dat") == other.read("util7.dat")) << "the seed changed nothing";
}

struct RefusedCase {
    const char* name;
    std::vector<std::string> arguments;  // behind --out
    std::string message;                 // the first line on standard error
};

class GeneratorRefuses : public testing::TestWithParam<RefusedCase> {};

TEST_P(GeneratorRefuses, ExitsWithTwoAndWritesNothing) {
    ScratchDirectory parent;
    // This directory is named but not created, so an empty parent afterwards shows that the
    // generator did not even make its output directory.
    const std::string directory = parent.file("game");
    // A valid --out comes first, so the refusal is due to the arguments of the case and not to a
    // missing directory.
    std::vector<std::string> arguments = {"--out", directory};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());

    const ToolResult result = runGenerator(arguments);

    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.output, "");
    // Compares the first line alone; what may follow it on standard error is left open.
    EXPECT_EQ(result.errorOutput.substr(0, result.errorOutput.find('\n')),
              "zem10k_generate: " + GetParam().message);
    EXPECT_TRUE(parent.entries().empty()) << "the generator wrote something";
}

// The id case is the nearest one that fails: 32000 + 769 - 1 is 32768, while 768 minefields would
// end exactly at 32767. "3x" shows that a number with something behind it is refused and not read
// as 3. --seed lacks its value because the test puts the case's arguments last.
INSTANTIATE_TEST_SUITE_P(
    Options, GeneratorRefuses,
    testing::Values(RefusedCase{"IdAbove32767",
                                {"--first-id", "32000", "--minefields", "769"},
                                "minefield ids would run up to 32768, above the largest id 32767"},
                    RefusedCase{"CurrentTurnBehindTheLast",
                                {"--turns", "4", "--current-turn", "5"},
                                "--current-turn 5 is behind the last of 4 turns"},
                    RefusedCase{"ChunksMinAboveMax",
                                {"--chunks-min", "6", "--chunks-max", "5"},
                                "--chunks-min 6 is above --chunks-max 5"},
                    RefusedCase{"MarkChunkTooBigForChunkBytes",
                                {"--chunk-bytes", "20"},
                                "--chunk-bytes 20 cannot hold a MARK chunk of up to 72 bytes"},
                    RefusedCase{
                        "NotANumber", {"--turns", "3x"}, "invalid number for --turns: \"3x\""},
                    RefusedCase{"UnknownOption", {"--colour", "red"}, "unknown option --colour"},
                    RefusedCase{"MissingValue", {"--seed"}, "missing value for --seed"}),
    caseName);

// --help in the place of an option, first or behind other options, prints the synopsis and
// a line for every option on standard output and exits with 0.
TEST(Generator, HelpPrintsEveryOptionAndExitsWithZero) {
    const std::vector<std::string> options = {
        "--out",          "--player",      "--turns",           "--turn-bytes", "--chunks-min",
        "--chunks-max",   "--chunk-bytes", "--minefields",      "--first-id",   "--owners",
        "--current-turn", "--mark-chunks", "--foreign-markers", "--seed",       "--help"};
    // Neither list has --out, so help must also work without the option that a normal run
    // requires.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"--turns", "2", "--help"}}) {
        const ToolResult result = runGenerator(arguments);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.errorOutput, "");
        EXPECT_EQ(result.output.rfind("usage: zem10k_generate --out DIR", 0), 0u) << result.output;
        for (const std::string& option : options) {
            // The line break and two spaces in front demand a line of its own for the option, so a
            // mention within the usage line does not count. The space behind it demands the whole
            // name.
            EXPECT_NE(result.output.find("\n  " + option + " "), std::string::npos)
                << option << " is not described";
        }
    }
}

TEST(Generator, NeedsAnOutputDirectory) {
    // --turns 2 is valid by itself, which leaves the missing --out as the reason for the refusal.
    const ToolResult result = runGenerator({"--turns", "2"});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.errorOutput.substr(0, result.errorOutput.find('\n')),
              "zem10k_generate: --out DIR is required");
}

}  // namespace
