// On Windows, the database named through a symbolic link (under Wine a Unix link, the link of a
// database shared between folders): the run replaces the file at the end of the link, which
// every folder that links to it then reads, and the link stays a link.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <string>

#include "support/robustness_support.h"
#include "support/run_tool.h"
#include "support/wide_files_windows.h"

namespace {

using namespace robustness;

TEST(DatabaseLinksWindows, ALinkedDatabaseStaysALinkAndItsTargetIsReplaced) {
    ScratchDirectory scratch;
    const std::string root = scratch.path().string();
    const std::string game = root + "\\game";
    const std::string shared = root + "\\shared";
    makeDirectories(game);
    makeDirectories(shared);
    writeFileAt(shared + "\\zem3.db", databaseBefore());
    writeFileAt(game + "\\util3.dat", utilityFile());
    writeFileAt(game + "\\zem.ini", Bytes(profileFile.begin(), profileFile.end()));
    writeFileAt(game + "\\zemclr3.ini", Bytes(raceColorFile.begin(), raceColorFile.end()));
    if (!makeUnixLink(shared + "\\zem3.db", game + "\\zem3.db")) {
        GTEST_SKIP() << "no symbolic link can be made here (Wine's Unix links alone)";
    }

    const ToolResult result = runTool({"3", game});
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_TRUE(readFileAt(shared + "\\zem3.db") == databaseAfter())
        << "the link's target was not replaced";
    EXPECT_EQ(entriesAt(shared), std::vector<std::string>{"zem3.db"});
    EXPECT_EQ(entriesAt(game), gameFiles);
    // Still a link: what the target holds from now on shows through it.
    const Bytes later = {'l', 'a', 't', 'e', 'r'};
    writeFileAt(shared + "\\zem3.db", later);
    EXPECT_TRUE(readFileAt(game + "\\zem3.db") == later) << "the link became a file of its own";
}

}  // namespace

#endif
