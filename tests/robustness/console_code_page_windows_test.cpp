// On Windows 8 and later, a console shows the names in UTF-8 while the tool runs: the tool sets
// the console's output code page to 65001 at its start and gives the one before back at every
// end of the run: by itself, with status 0 or 1, and by Ctrl-C, which ends it with the status of
// a process ended so, on the main thread at a pause of its wait for another run, or on the
// control handler's thread after its wait, while the main thread is held in a write to a full
// pipe as it loads. Under Wine the console is a pseudo-terminal (Unix's `script` runs
// zem10k_console_code_page on one, which starts the tool there), and the suite's prefix reports
// Windows 10 (tests/CMakeLists.txt sets it where the prefix is made): a new prefix reports
// Windows 7, and without a terminal Wine's console has no code page at all.
#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/robustness_support.h"
#include "support/run_tool.h"
#include "support/wide_files_windows.h"
#include "support/windows_start.h"

namespace {

using namespace robustness;

// `text` as one word of the shell.
std::string shellWord(const std::string& text) {
    return "'" + replaced(text, "'", "'\\''") + "'";
}

struct CodePageCase {
    const char* name;
    const char* ending;  // zem10k_console_code_page's (support/console_code_page_windows_main.cpp)
    Bytes (*database)();
    bool utilityMissing;  // the run then ends with "can't open" and status 1
    int status;
    bool saved;  // else the database stays as it was
};

class ConsoleCodePage : public testing::TestWithParam<CodePageCase> {};

TEST_P(ConsoleCodePage, IsUtf8DuringTheRunAndBackAfterIt) {
    const CodePageCase& row = GetParam();
    const char* const winePrefix = std::getenv("WINEPREFIX");
    if (winePrefix == nullptr) {
        GTEST_SKIP() << "the console on a pseudo-terminal is Wine's";
    }
    const std::string script = "Z:\\usr\\bin\\script";
    if (GetFileAttributesA(script.c_str()) == INVALID_FILE_ATTRIBUTES) {
        GTEST_SKIP() << "Unix's script (util-linux), which makes the pseudo-terminal, is missing";
    }
    ScratchDirectory game;
    const Bytes before = row.database();
    writeGame(game, before, utilityFile());
    if (row.utilityMissing) {
        DeleteFileW(longForm(game.path().string() + "\\util3.dat").c_str());
    }
    ScratchDirectory place;
    const std::string result = place.path().string() + "\\result.txt";
    const std::string command =
        "WINEDEBUG=-all WINEDLLOVERRIDES=" + shellWord("mscoree,mshtml,winemenubuilder.exe=d") +
        " WINEPREFIX=" + shellWord(winePrefix) + " " + shellWord(ZEM10K_WINE) + " " +
        shellWord(ZEM10K_CONSOLE_CODE_PAGE_PATH) + " " + shellWord(result) + " " + row.ending +
        " " + shellWord(toolPath()) + " 3 " + shellWord(game.path().string());
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE null =
        CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherited, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(null, INVALID_HANDLE_VALUE);
    const HANDLE terminal =
        startProcess(script, {"-qec", "env " + command, "/dev/null"}, "", null, null, null);
    WaitForSingleObject(terminal, 90000);
    CloseHandle(terminal);
    CloseHandle(null);
    // A Unix program's process may be seen to end before its work is done.
    std::string line;
    for (int attempt = 0; attempt < 300 && line.empty(); ++attempt) {
        try {
            const Bytes bytes = readFileAt(result);
            if (!bytes.empty() && bytes.back() == '\n') {
                line.assign(bytes.begin(), bytes.end());
            }
        } catch (const std::runtime_error&) {
        }
        if (line.empty()) {
            Sleep(100);
        }
    }
    ASSERT_FALSE(line.empty()) << "zem10k_console_code_page gave no result";
    std::istringstream fields(line);
    unsigned codePageBefore = 0, during = 0, after = 0;
    DWORD exitCode = 0;
    int inPlace = 0;
    fields >> codePageBefore >> during >> after >> exitCode >> inPlace;
    EXPECT_EQ(inPlace, 1) << "the run was not where the ending needs it: " << line;
    EXPECT_NE(codePageBefore, 0u) << "the console has no code page: " << line;
    EXPECT_NE(codePageBefore, 65001u) << line;
    EXPECT_EQ(during, 65001u) << "not UTF-8 during the run: " << line;
    EXPECT_EQ(after, codePageBefore) << "the code page was not given back: " << line;
    EXPECT_EQ(exitStatusOfCode(exitCode), row.status) << line;
    EXPECT_TRUE(game.read("zem3.db") == (row.saved ? databaseAfter() : before))
        << "the database is not as the ending leaves it";
    EXPECT_EQ(temporaryFiles(game.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ConsoleCodePage,
    testing::Values(CodePageCase{"StatusZero", "by-itself", databaseBefore, false, 0, true},
                    CodePageCase{"StatusOne", "by-itself", databaseBefore, true, 1, false},
                    CodePageCase{"CtrlCWhileWaitingForAnotherRun", "ctrl-c-waiting", databaseBefore,
                                 false, endedByControlEvent, false},
                    CodePageCase{"CtrlCWhileHeldInLoading", "ctrl-c-loading", databaseOfManyTurns,
                                 false, endedByControlEvent, false}),
    caseName);

}  // namespace

#endif
