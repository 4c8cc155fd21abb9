// On Windows, a save that the system is certain to refuse is refused before the temporary file
// is created: a database marked read-only (attrib +r) ends the run with "can't create", status
// 1, the database as it was, still read-only, and no file left beside it.
#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>

#include "support/robustness_support.h"
#include "support/run_tool.h"
#include "support/wide_files_windows.h"

namespace {

using namespace robustness;

TEST(ReplaceRefusedWindows, AReadOnlyDatabaseIsRefusedWithCantCreate) {
    ScratchDirectory game;
    writeGame(game, databaseBefore(), utilityFile());
    const std::wstring database = longForm(game.path().string() + "\\zem3.db");
    ASSERT_NE(SetFileAttributesW(database.c_str(), FILE_ATTRIBUTE_READONLY), 0);

    const ToolResult result = runTool({"3", game.path().string()});
    const DWORD attributes = GetFileAttributesW(database.c_str());
    SetFileAttributesW(database.c_str(), FILE_ATTRIBUTE_NORMAL);  // for the removal

    EXPECT_EQ(result.exitStatus, 1) << result.output;
    EXPECT_EQ(lastLine(result.output), "ERROR: can't create " + game.file("zem3.db"));
    EXPECT_TRUE(game.read("zem3.db") == databaseBefore());
    EXPECT_NE(attributes & FILE_ATTRIBUTE_READONLY, 0u) << "the database is no longer read-only";
    EXPECT_EQ(game.entries(), gameFiles);
}

}  // namespace

#endif
