// Each of the four input files replaced by something that is not a regular file, a FIFO or a
// directory, in-process through a file system in memory: the database or the utility file as
// anything else is "can't open" with the database unchanged; a colour file as anything else is
// found (its "Loading " line is printed, and the one in the current directory is not looked
// for) but gives no line, so every race gets the default colour 4. Nothing of such a file is
// read. (special_files_test does the same to the built tool on a disk.)
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/faulty_platform.h"
#include "support/memory_game.h"

namespace {

using namespace robustness;

using Kind = MemoryFileSystem::Kind;

struct SpecialFileCase {
    std::string file;  // which input of the game directory
    Kind kind;
};

std::string kindName(Kind kind) {
    return kind == Kind::fifo ? "Fifo" : kind == Kind::directory ? "Directory" : "RegularFile";
}

void PrintTo(const SpecialFileCase& testCase, std::ostream* out) {
    *out << testCase.file << " as " << kindName(testCase.kind);
}

class SpecialFilesInMemory : public testing::TestWithParam<SpecialFileCase> {};

TEST_P(SpecialFilesInMemory, AreNotReadAndOnlyTheDatabaseAndUtilityFileAreRequired) {
    const SpecialFileCase& testCase = GetParam();
    const Bytes before = databaseBefore();
    MemoryFileSystem files;
    putGame(files, before, utilityFile());
    // Colour files in the current directory too: one in the game directory that counts as
    // found keeps them from being read.
    files.put("zem.ini", profileFile);
    files.put("zemclr3.ini", raceColorFile);
    const std::string name = inGame(testCase.file);
    files.putSpecial(name, testCase.kind);

    FaultyPlatform faults(files.platform());
    const MemoryRun run = runGame(faults.platform());
    std::string failure;
    std::string output;
    Bytes database = before;
    if (testCase.file == "zem3.db") {
        failure = "can't open " + name;
        output = "ERROR: " + failure + "\n";
    } else if (testCase.file == "util3.dat") {
        failure = "can't open " + name;
        output = databaseOutput(recordsBefore()) + "ERROR: " + failure + "\n";
    } else {
        output = wholeRunOutput();
        database = databaseBytes({firstRecord(), currentRecordAfterWithoutColours(), lastRecord()});
    }
    EXPECT_EQ(run.failure, failure);
    EXPECT_EQ(run.output, output);
    if (testCase.file != "zem3.db") {
        EXPECT_TRUE(files.bytes(inGame("zem3.db")) == database);
    }
    EXPECT_EQ(files.entries(memoryGame), gameFiles);
    for (const std::string& read : {name, std::string("zem.ini"), std::string("zemclr3.ini")}) {
        EXPECT_EQ(faults.readsOf(read), 0) << read << " was read";
    }
    EXPECT_EQ(files.openHandles(), 0u);
}

std::vector<SpecialFileCase> allCases() {
    std::vector<SpecialFileCase> cases;
    for (const char* file : {"zem3.db", "util3.dat", "zem.ini", "zemclr3.ini"}) {
        for (const Kind kind : {Kind::fifo, Kind::directory}) {
            cases.push_back({file, kind});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Inputs, SpecialFilesInMemory, testing::ValuesIn(allCases()),
                         [](const testing::TestParamInfo<SpecialFileCase>& info) {
                             const std::string& file = info.param.file;
                             return file.substr(0, file.find('.')) + "As" +
                                    kindName(info.param.kind);
                         });

}  // namespace
