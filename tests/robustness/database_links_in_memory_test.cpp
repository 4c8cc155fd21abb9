// The database named through symbolic links, and a directory that keeps files from being renamed
// or removed, in-process through the file system in memory (database_links_test and
// append_only_directory_test do the same to the built tool on a disk): the run replaces the
// file at the end of the chain and leaves each link a link; a chain that cannot be followed is a
// database that cannot be opened; an append-only directory is refused before anything is made
// in it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/faulty_platform.h"
#include "support/memory_game.h"

namespace {

using namespace robustness;

const std::string database = inGame("zem3.db");

TEST(DatabaseLinksInMemory, TheFileAtTheEndOfTheChainIsReplacedAndTheLinksStay) {
    MemoryFileSystem files;
    putGame(files, databaseBefore(), utilityFile());
    files.remove(database);
    files.put("saves/turn/zem3.db", databaseBefore());
    files.putLink("saves/latest.db", "turn/zem3.db");
    files.putLink(database, "../saves/latest.db");

    const MemoryRun run = runGame(files.platform());
    EXPECT_EQ(run.failure, "");
    EXPECT_EQ(run.output, wholeRunOutput());
    EXPECT_TRUE(files.bytes("saves/turn/zem3.db") == databaseAfter());
    EXPECT_EQ(files.kind(database), MemoryFileSystem::Kind::link);
    EXPECT_EQ(files.kind("saves/latest.db"), MemoryFileSystem::Kind::link);
    EXPECT_EQ(files.entries("saves/turn/"), std::vector<std::string>{"zem3.db"});
    EXPECT_EQ(files.entries(memoryGame), gameFiles);
    EXPECT_EQ(files.pendingFile(), "");
    EXPECT_EQ(files.openHandles(), 0u);
}

// As on Windows, where finding follows no link and the mutex is that of the file's final
// path: the run takes the linked database at its first try, without waiting, and replaces the
// file that the link leads to.
TEST(DatabaseLinksInMemory, OnWindowsTheFileThatTheLinkLeadsToIsReplacedAtTheFirstTry) {
    MemoryFileSystem files;
    files.playWindows();
    putGame(files, databaseBefore(), utilityFile());
    files.remove(database);
    files.put("saves/zem3.db", databaseBefore());
    files.putLink(database, "../saves/zem3.db");
    FaultyPlatform faulty(files.platform());

    const MemoryRun run = runGame(faulty.platform());
    EXPECT_EQ(run.failure, "");
    EXPECT_EQ(run.output, wholeRunOutput());
    EXPECT_TRUE(faulty.platform().locking.now() == FaultyPlatform::start) << "the run waited";
    EXPECT_TRUE(files.bytes("saves/zem3.db") == databaseAfter());
    EXPECT_EQ(files.kind(database), MemoryFileSystem::Kind::link);
    EXPECT_EQ(files.entries("saves/"), std::vector<std::string>{"zem3.db"});
    EXPECT_EQ(files.entries(memoryGame), gameFiles);
    EXPECT_EQ(files.openHandles(), 0u);
}

TEST(DatabaseLinksInMemory, ALinkToItselfIsADatabaseThatCannotBeOpened) {
    MemoryFileSystem files;
    putGame(files, databaseBefore(), utilityFile());
    files.putLink(database, "zem3.db");

    const MemoryRun run = runGame(files.platform());
    EXPECT_EQ(run.failure, "can't open " + database);
    EXPECT_EQ(run.output, "ERROR: can't open " + database + "\n");
    EXPECT_EQ(files.kind(database), MemoryFileSystem::Kind::link);
    EXPECT_EQ(files.entries(memoryGame), gameFiles);
}

TEST(AppendOnlyDirectoryInMemory, IsRefusedBeforeAnythingIsCreatedInIt) {
    MemoryFileSystem files;
    putGame(files, databaseBefore(), utilityFile());
    files.makeAppendOnly(memoryGame);

    const MemoryRun run = runGame(files.platform());
    EXPECT_EQ(run.failure, "can't create " + database);
    EXPECT_EQ(run.output, databaseOutput(recordsBefore()) + utilityOutput() + colourOutput() +
                              "Modifying markers...\n\t2 markers carried over from previous "
                              "turn\n\tTotal 5 markers\nERROR: can't create " +
                              database + "\n");
    EXPECT_TRUE(files.bytes(database) == databaseBefore());
    EXPECT_EQ(files.entries(memoryGame), gameFiles);
    EXPECT_EQ(files.pendingFile(), "");
}

}  // namespace
