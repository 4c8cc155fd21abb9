// Each of the four input files replaced by something that is not a regular file: a FIFO (no
// writer ever comes), a directory, and a link to /dev/zero (endless bytes). Opening never
// waits and only regular files are read: the database or the utility file as anything else is
// "can't open" with the database unchanged; a colour file as anything else is found (its
// "Loading " line is printed, and the one in the current directory is not looked for) but
// gives no line, so every race gets the default colour 4.
// Every run is bounded by a timeout and an address-space limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/robustness_support.h"
#include "support/run_program.h"
#include "support/sanitizers.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

using namespace robustness;

enum class Kind { fifo, directory, endlessDevice };

struct SpecialFile {
    std::string file;  // which input of the game directory
    Kind kind;
};

std::string kindName(Kind kind) {
    switch (kind) {
        case Kind::fifo:
            return "Fifo";
        case Kind::directory:
            return "Directory";
        case Kind::endlessDevice:
            return "DevZero";
    }
    return "";
}

void PrintTo(const SpecialFile& c, std::ostream* out) {
    *out << c.file << " as " << kindName(c.kind);
}

class SpecialInputFiles : public testing::TestWithParam<SpecialFile> {};

TEST_P(SpecialInputFiles, AreNeverWaitedOnNorRead) {
#ifdef _WIN32
    GTEST_SKIP() << "FIFOs, device links and opening a directory as a file are POSIX matters";
#else
    const SpecialFile& param = GetParam();
    ScratchDirectory game;
    ScratchDirectory work;
    const Bytes before = databaseBytes({firstRecord(), currentRecordBefore(), lastRecord()});
    writeGame(game, before, utilityFile());
    // Colour files in the current directory too: one in the game directory that counts as
    // found keeps them from being read.
    work.write("zem.ini", profileFile);
    work.write("zemclr3.ini", raceColorFile);
    const std::string path = game.file(param.file);
    std::filesystem::remove(path);
    switch (param.kind) {
        case Kind::fifo:
            ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
            break;
        case Kind::directory:
            std::filesystem::create_directory(path);
            break;
        case Kind::endlessDevice:
            std::filesystem::create_symlink("/dev/zero", path);
            break;
    }

    ProgramStart start;
    start.arguments = {toolPath(), "3", game.path().string()};
    start.workingDirectory = work.path().string();
    start.timeoutSeconds = 10;
    if (!underAddressSanitizer) {
        start.addressSpaceBytes = 256u << 20;
    }
    const ProgramResult result = runProgram(start);
    ASSERT_FALSE(result.timedOut) << "the run hung";

    const std::string databaseOutput =
        "Loading " + game.file("zem3.db") + "...\n" + "\tTurn turn of 02-14-2026\n" +
        "\tTurn turn of 02-21-2026\n" + "\tTurn turn of 02-28-2026\n" + "\tTotal " +
        std::to_string(before.size()) + " bytes read\n";
    const std::string utilityOutput = "Loading " + game.file("util3.dat") +
                                      "...\n\t4 minefield records, 3 high id, thereof 3 unique\n";
    std::string expected;
    Bytes database = before;
    if (param.file == "zem3.db") {
        expected = "ERROR: can't open " + path + "\n";
    } else if (param.file == "util3.dat") {
        expected = databaseOutput + "ERROR: can't open " + path + "\n";
    } else {
        expected = databaseOutput + utilityOutput + "Loading " + game.file("zem.ini") +
                   "...\nLoading " + game.file("zemclr3.ini") +
                   "...\nModifying markers...\n\t2 markers carried over from previous turn\n"
                   "\tTotal 5 markers\nWriting " +
                   game.file("zem3.db") + "...\n";
        database = databaseBytes({firstRecord(), currentRecordAfterWithoutColours(), lastRecord()});
    }
    EXPECT_EQ(result.exitStatus, expected.rfind("ERROR: ") == std::string::npos ? 0 : 1);
    EXPECT_EQ(result.output, expected);
    EXPECT_EQ(result.errorOutput, "");
    if (param.file != "zem3.db") {
        EXPECT_TRUE(game.read("zem3.db") == database);
    }
    EXPECT_TRUE(temporaryFiles(game.path()).empty());
#endif
}

std::vector<SpecialFile> allCases() {
    std::vector<SpecialFile> cases;
    for (const char* file : {"zem3.db", "util3.dat", "zem.ini", "zemclr3.ini"}) {
        for (const Kind kind : {Kind::fifo, Kind::directory, Kind::endlessDevice}) {
            cases.push_back({file, kind});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Inputs, SpecialInputFiles, testing::ValuesIn(allCases()),
                         [](const testing::TestParamInfo<SpecialFile>& info) {
                             std::string name =
                                 info.param.file.substr(0, info.param.file.find('.'));
                             return name + "As" + kindName(info.param.kind);
                         });

}  // namespace
