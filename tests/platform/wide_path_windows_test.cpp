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

// The names between the program's UTF-8 and the wide calls' UTF-16: each row the UTF-16 units
// and the bytes they are in the program. A lone half of a pair is kept as WTF-8, which no UTF-8
// text holds, so that it names no file (wideText refuses it, as any bytes that are not UTF-8).
struct TextCase {
    const char* name;
    std::wstring wide;
    std::string narrow;
    bool namesAFile;  // whether wideText gives the units back
};

const TextCase textCases[] = {
    {"Ascii", L"zem3.db", "zem3.db", true},
    {"TwoBytes", L"\u00e9", "\xc3\xa9", true},
    {"ThreeBytes", L"\u20ac\uffff", "\xe2\x82\xac\xef\xbf\xbf", true},
    {"FirstPair", L"\xd800\xdc00", "\xf0\x90\x80\x80", true},
    {"LastPair", L"\xdbff\xdfff", "\xf4\x8f\xbf\xbf", true},
    {"LoneHighHalf", L"a\xd800x", "a\xed\xa0\x80x", false},
    {"LoneLowHalf", L"\xdfff", "\xed\xbf\xbf", false},
    {"HighHalfBeforeAnother", L"\xdbff\xdbff\xdfff", "\xed\xaf\xbf\xf4\x8f\xbf\xbf", false},
};

class WideText : public testing::TestWithParam<TextCase> {};

TEST_P(WideText, IsTheSameNameOrNone) {
    const TextCase& row = GetParam();
    EXPECT_EQ(utf8Text(row.wide), row.narrow);
    EXPECT_EQ(wideText(row.narrow), row.namesAFile ? row.wide : std::wstring());
}

INSTANTIATE_TEST_SUITE_P(Names, WideText, testing::ValuesIn(textCases), caseName);

// Bytes that are not UTF-8 name no file either.
TEST(WideText, BytesThatAreNotUtf8NameNoFile) {
    for (const std::string bytes : {"\xff", "game\x80", "\xc3", "\xc0\xaf"}) {
        EXPECT_EQ(wideText(bytes), std::wstring()) << bytes;
    }
}

}  // namespace

#endif
