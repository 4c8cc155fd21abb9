// The names that Windows' wide calls are handed: every name in the "\\?\" form of its full path
// (a share's as "\\?\UNC\server\share\..."), a name that the player gave in that form as it
// stands, a device as the system names it; and the path without that prefix, as the lock's name
// is made of it. Each row is a name and what the calls get; "{cwd}", "{parent}" and "{drive}"
// stand for the current directory of the test, its parent and its drive ("C:").
#ifdef _WIN32

#include <gtest/gtest.h>

#include <string>

#include "platform/wide_path_windows.h"
#include "support/case_name.h"
#include "support/path_cases_windows.h"

namespace {

struct PathCase {
    const char* name;
    std::string given;     // in UTF-8, "{...}" filled in
    std::string expected;  // what the wide calls get, "{...}" filled in
};

const std::string deep = "C:\\games\\" + std::string(120, 'a') + "\\" + std::string(120, 'b') +
                         "\\" + std::string(40, 'c') + "\\zem3.db";

const PathCase systemPathCases[] = {
    {"DrivePath", "C:\\games\\zem3.db", "\\\\?\\C:\\games\\zem3.db"},
    {"DrivePathWithMixedSlashes", "C:/games\\turn 12/zem3.db",
     "\\\\?\\C:\\games\\turn 12\\zem3.db"},
    {"DotsInADrivePath", "C:\\games\\old\\..\\.\\zem3.db", "\\\\?\\C:\\games\\zem3.db"},
    {"DrivePathPastMaxPath", deep, "\\\\?\\" + deep},
    {"NameOutsideTheAnsiCodePage", "C:\\игры\\ζ\\zem3.db", "\\\\?\\C:\\игры\\ζ\\zem3.db"},
    {"RelativeName", "game\\zem3.db", "\\\\?\\{cwd}\\game\\zem3.db"},
    {"RelativeNameWithDotsAndMixedSlashes", "..\\game/./zem3.db", "\\\\?\\{parent}\\game\\zem3.db"},
    {"RelativeToTheCurrentDirectoryOfADrive", "{drive}game\\zem3.db",
     "\\\\?\\{cwd}\\game\\zem3.db"},
    {"DotsRelativeToADrive", "{drive}..\\zem3.db", "\\\\?\\{parent}\\zem3.db"},
    {"RootOfTheCurrentDrive", "\\games\\zem3.db", "\\\\?\\{drive}\\games\\zem3.db"},
    {"LongFormGivenByThePlayer", "\\\\?\\C:\\games/../zem3.db", "\\\\?\\C:\\games/../zem3.db"},
    {"LongShareFormGivenByThePlayer", "\\\\?\\UNC\\fileserver\\share\\zem3.db",
     "\\\\?\\UNC\\fileserver\\share\\zem3.db"},
    {"Share", "\\\\fileserver\\share\\game\\zem3.db",
     "\\\\?\\UNC\\fileserver\\share\\game\\zem3.db"},
    {"ShareWithForwardSlashesAndDots", "//fileserver/share/game/../turn/zem3.db",
     "\\\\?\\UNC\\fileserver\\share\\turn\\zem3.db"},
    {"Device", "\\\\.\\COM1", "\\\\.\\COM1"},
    {"DeviceWithForwardSlashes", "//./COM1", "\\\\.\\COM1"},
};

class SystemPath : public testing::TestWithParam<PathCase> {};

TEST_P(SystemPath, IsTheFullPathInTheLongForm) {
    const PathCase& row = GetParam();
    const InScratchDirectory directory;
    EXPECT_EQ(utf8Text(systemPath(filled(row.given, directory.path()))),
              filled(row.expected, directory.path()))
        << "working directory " << directory.path();
}

INSTANTIATE_TEST_SUITE_P(Names, SystemPath, testing::ValuesIn(systemPathCases), caseName);

const PathCase withoutPrefixCases[] = {
    {"DrivePath", "\\\\?\\C:\\games\\zem3.db", "C:\\games\\zem3.db"},
    {"Share", "\\\\?\\UNC\\fileserver\\share\\zem3.db", "\\\\fileserver\\share\\zem3.db"},
    {"ShareAtItsRoot", "\\\\?\\UNC\\fileserver\\share", "\\\\fileserver\\share"},
    {"PlainDrivePath", "C:\\games\\zem3.db", "C:\\games\\zem3.db"},
    {"PlainShare", "\\\\fileserver\\share\\zem3.db", "\\\\fileserver\\share\\zem3.db"},
    {"Device", "\\\\.\\COM1", "\\\\.\\COM1"},
    {"UncAsAFolderOfADrive", "\\\\?\\C:\\UNC\\zem3.db", "C:\\UNC\\zem3.db"},
};

class WithoutLongPrefix : public testing::TestWithParam<PathCase> {};

TEST_P(WithoutLongPrefix, LosesThePrefixAlone) {
    const PathCase& row = GetParam();
    EXPECT_EQ(utf8Text(withoutLongPrefix(wideText(row.given))), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Paths, WithoutLongPrefix, testing::ValuesIn(withoutPrefixCases), caseName);

}  // namespace

#endif
