// The temporary file's name: a database name too long for the usual one (the name, a dot,
// the process id, a dash, a number and ".tmp") is saved under the short form, and temporary
// files that killed runs left beside the database are removed by the next run, while files of
// any other name stay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/name_hash.h"
#include "platform/save_file_system.h"
#include "support/robustness_support.h"
#include "support/run_tool.h"

namespace {

using namespace robustness;

#ifndef _WIN32
TEST(TemporaryNames, ADatabaseNameOf253BytesIsSaved) {
    const std::string player(247, 'p');  // "zem" + player + ".db" is 253 bytes
    const std::string databaseName = "zem" + player + ".db";
    ASSERT_EQ(databaseName.size(), 253u);
    ScratchDirectory game;
    game.write(databaseName, databaseBefore());
    game.write("util" + player + ".dat", utilityFile());

    const ToolResult result = runTool({player, game.path().string()});
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_EQ(lastLine(result.output), "Writing " + game.file(databaseName) + "...");
    // No colour files: the race colours are the default one.
    EXPECT_TRUE(game.read(databaseName) != databaseBefore()) << "the database was not replaced";
    EXPECT_EQ(game.entries(), (std::vector<std::string>{"util" + player + ".dat", databaseName}));
}
#endif

TEST(TemporaryNames, LeftoversOfEarlierRunsAreRemovedAndOtherFilesStay) {
    ScratchDirectory game;
    writeGame(game, databaseBefore(), utilityFile());
    const std::vector<std::string> leftovers = {"zem3.db.4242-1.tmp", "zem3.db.7-100.tmp",
                                                "zem10k-" + nameHash("zem3.db") + ".99-3.tmp"};
    const std::vector<std::string> others = {"zem3.db.old.tmp",
                                             "zem3.db.4242-1.tmp.keep",
                                             "zem3.db.-1.tmp",
                                             "zem3.db.12-.tmp",
                                             "zem4.db.4242-1.tmp",
                                             "zem3.db4242-1.tmp",
                                             "zem10k-" + nameHash("zem4.db") + ".99-3.tmp"};
    for (const std::string& name : leftovers) {
        game.write(name, "left by a killed run");
    }
    for (const std::string& name : others) {
        game.write(name, "someone else's");
    }

    const ToolResult result = runTool({"3", game.path().string()});
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_TRUE(game.read("zem3.db") == databaseAfter());
    for (const std::string& name : leftovers) {
        EXPECT_FALSE(game.exists(name)) << name << " was left";
    }
    for (const std::string& name : others) {
        EXPECT_TRUE(game.exists(name)) << name << " was removed";
    }
}

}  // namespace
