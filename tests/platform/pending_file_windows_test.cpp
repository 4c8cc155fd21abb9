// The path by which Windows' clean-up removes a file being written: the "\\?\" form of its full
// path, so that a name past the 260 characters of MAX_PATH is removed too, whatever the held
// directory's path (as the open file's final path gives it, as the player spelt it, relative,
// on a share). "{cwd}", "{parent}" and "{drive}" stand for the test's working directory, its
// parent and its drive.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <string>

#include "platform/held_directory.h"
#include "platform/pending_file_windows.h"
#include "platform/wide_path_windows.h"
#include "support/case_name.h"
#include "support/path_cases_windows.h"

namespace {

struct RemovalCase {
    const char* name;
    std::string directory;  // the held directory's path
    std::string entry;
    std::string removed;  // the path that the clean-up removes
};

const std::string deep = "C:\\games\\" + std::string(120, 'a') + "\\" + std::string(130, 'b');
const std::string deepEntry = "zem3.db." + std::string(12, '7') + "-1.tmp";

const RemovalCase removalCases[] = {
    {"FinalPathOfTheOpenFile", "\\\\?\\C:\\games\\", "zem3.db.12-1.tmp",
     "\\\\?\\C:\\games\\zem3.db.12-1.tmp"},
    {"FinalPathPastMaxPath", "\\\\?\\" + deep + "\\", deepEntry,
     "\\\\?\\" + deep + "\\" + deepEntry},
    {"DrivePathAsSpelt", "C:/games/turn/../", "zem3.db.12-1.tmp",
     "\\\\?\\C:\\games\\zem3.db.12-1.tmp"},
    {"DrivePathPastMaxPath", deep + "/", deepEntry, "\\\\?\\" + deep + "\\" + deepEntry},
    {"RelativeDirectory", "game/", "zem3.db.12-1.tmp", "\\\\?\\{cwd}\\game\\zem3.db.12-1.tmp"},
    {"TheWorkingDirectory", "", "zem3.db.12-1.tmp", "\\\\?\\{cwd}\\zem3.db.12-1.tmp"},
    {"RelativeToADrive", "{drive}..\\", "zem3.db.12-1.tmp", "\\\\?\\{parent}\\zem3.db.12-1.tmp"},
    {"Share", "\\\\fileserver\\share\\game\\", "zem3.db.12-1.tmp",
     "\\\\?\\UNC\\fileserver\\share\\game\\zem3.db.12-1.tmp"},
};

class PathRemovedOnEnd : public testing::TestWithParam<RemovalCase> {};

TEST_P(PathRemovedOnEnd, IsTheFullPathInTheLongForm) {
    const RemovalCase& row = GetParam();
    const InScratchDirectory working;
    const HeldDirectory directory(-1, filled(row.directory, working.path()));
    EXPECT_EQ(utf8Text(pathRemovedOnEnd(directory, row.entry)), filled(row.removed, working.path()))
        << "working directory " << working.path();
}

INSTANTIATE_TEST_SUITE_P(Directories, PathRemovedOnEnd, testing::ValuesIn(removalCases), caseName);

}  // namespace

#endif
