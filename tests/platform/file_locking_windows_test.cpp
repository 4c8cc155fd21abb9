// The name of the mutex that Windows' lock of a database goes by: for a plain ASCII path, the
// name that earlier builds gave it (the full path without the "\\?\" prefix, "\" as "/",
// lower-cased, its hash behind "zem10k-database-"), so that runs of this build and of those
// take turns on one database. The names are pinned as those builds made them, each for a path
// that does not exist, which is named by its full path as spelt.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <string>

#include "platform/file_locking_windows.h"
#include "support/case_name.h"

namespace {

struct MutexNameCase {
    const char* name;
    const char* path;
    const char* mutexName;
};

// The hashes are the 64-bit FNV-1a of "c:/zem10k-no-such-folder/turn 12/zem3.db",
// "c:/zem10k-no-such-folder/zem3.db" and "//fileserver/share/game/zem3.db".
const MutexNameCase mutexNameCases[] = {
    {"DrivePath", "C:\\zem10k-no-such-folder\\turn 12\\zem3.db",
     "zem10k-database-e029edb34eb3a273"},
    {"UpperCaseAndForwardSlashes", "c:/ZEM10K-NO-SUCH-FOLDER/Turn 12/ZEM3.DB",
     "zem10k-database-e029edb34eb3a273"},
    {"DotsAndMixedSlashes", "C:\\zem10k-no-such-folder\\turn 12\\..\\.\\zem3.db",
     "zem10k-database-94ebca19d6db93ee"},
    {"LongFormGivenByThePlayer", "\\\\?\\C:\\zem10k-no-such-folder\\zem3.db",
     "zem10k-database-94ebca19d6db93ee"},
    {"Share", "\\\\FileServer\\Share\\Game\\ZEM3.DB", "zem10k-database-eaec6fff855b85cd"},
    {"ShareInTheLongForm", "\\\\?\\UNC\\fileserver\\share\\game\\zem3.db",
     "zem10k-database-eaec6fff855b85cd"},
};

class FileMutexName : public testing::TestWithParam<MutexNameCase> {};

TEST_P(FileMutexName, IsTheNameThatEarlierBuildsGave) {
    const MutexNameCase& row = GetParam();
    EXPECT_EQ(fileMutexName(row.path), row.mutexName);
}

INSTANTIATE_TEST_SUITE_P(Paths, FileMutexName, testing::ValuesIn(mutexNameCases), caseName);

}  // namespace

#endif
