// zem10k_console_code_page: the console's output code page around a run of the tool, on
// Windows, for a run that ends in the way asked for. Started on a console (a pseudo-terminal
// under Wine), it holds the run's database as another run would, starts the tool on the same
// console, notes the code page that the console has while the tool waits for the database, ends
// the run as `ending` says, and writes into the result file one line: the code page before the
// run, during it, after it, the tool's exit code, and 1 when the run was where the ending needs
// it when it was ended (0: it had ended before, or the pipe did not fill).
//
//     zem10k_console_code_page <result file> <ending> <tool> <player> <game directory>
//
// Endings:
//   by-itself       it lets go of the database, and the run ends by itself;
//   ctrl-c-waiting  Ctrl-C while the run still waits for the database (let go after its end);
//   ctrl-c-loading  it lets go, the run's standard output is a pipe that nobody reads, and
//                   Ctrl-C comes once the pipe is full: the run is held in its write while it
//                   loads (a database of many turns), so the control handler ends it itself.
// Ctrl-C goes to every process on the console; this program goes on after its own.
//
// Status 2 for a wrong command line, 3 when the result cannot be written, 4 when the tool
// cannot be started.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/file_locking_windows.h"

namespace {

enum class Ending { byItself, ctrlCWaiting, ctrlCLoading };

bool endingNamed(const char* name, Ending& ending) {
    const struct {
        const char* name;
        Ending ending;
    } endings[] = {{"by-itself", Ending::byItself},
                   {"ctrl-c-waiting", Ending::ctrlCWaiting},
                   {"ctrl-c-loading", Ending::ctrlCLoading}};
    for (const auto& known : endings) {
        if (std::strcmp(name, known.name) == 0) {
            ending = known.ending;
            return true;
        }
    }
    return false;
}

// A handler, not the ignore flag, which the tool would inherit.
BOOL WINAPI keepRunning(DWORD event) {
    return event == CTRL_C_EVENT ? TRUE : FALSE;
}

// What every pipe holds at least before its writer waits: the tool's first "\tTurn " lines.
constexpr DWORD heldOutput = 4000;

// Waits until the pipe holds `bytes` unread while the process runs, at most `longest` ms.
bool waitForUnread(HANDLE pipe, HANDLE process, DWORD bytes, ULONGLONG longest) {
    const ULONGLONG deadline = GetTickCount64() + longest;
    while (GetTickCount64() < deadline && WaitForSingleObject(process, 2) == WAIT_TIMEOUT) {
        DWORD unread = 0;
        if (PeekNamedPipe(pipe, nullptr, 0, nullptr, &unread, nullptr) && unread >= bytes) {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    Ending ending = Ending::byItself;
    if (argc != 6 || !endingNamed(argv[2], ending)) {
        std::fputs(
            "usage: zem10k_console_code_page <result> by-itself|ctrl-c-waiting|"
            "ctrl-c-loading <tool> <player> <directory>\n",
            stderr);
        return 2;
    }
    const std::string tool = argv[3];
    const std::string player = argv[4];
    const std::string directory = argv[5];
    SetConsoleCtrlHandler(keepRunning, TRUE);
    const UINT before = GetConsoleOutputCP();
    HANDLE held =
        CreateMutexA(nullptr, TRUE, fileMutexName(directory + "/zem" + player + ".db").c_str());
    const auto letGo = [&held] {
        if (held != nullptr) {
            ReleaseMutex(held);
            CloseHandle(held);
            held = nullptr;
        }
    };
    std::string commandLine = "\"" + tool + "\" " + player + " \"" + directory + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    HANDLE unread = nullptr;
    if (ending == Ending::ctrlCLoading) {
        SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE output = nullptr;
        if (!CreatePipe(&unread, &output, &inherited, 0)) {
            return 4;
        }
        SetHandleInformation(unread, HANDLE_FLAG_INHERIT, 0);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = output;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    PROCESS_INFORMATION process{};
    const bool started =
        CreateProcessA(tool.c_str(), commandLine.data(), nullptr, nullptr, unread != nullptr, 0,
                       nullptr, nullptr, &startup, &process) != 0;
    if (startup.hStdOutput != nullptr) {
        CloseHandle(startup.hStdOutput);
    }
    if (!started) {
        return 4;
    }
    // The tool sets its code page at its start, after its control handler, and waits at least
    // a second for the database.
    UINT during = before;
    const ULONGLONG deadline = GetTickCount64() + 20000;
    while (during == before && GetTickCount64() < deadline &&
           WaitForSingleObject(process.hProcess, 1) == WAIT_TIMEOUT) {
        during = GetConsoleOutputCP();
    }
    bool inPlace = true;
    if (ending != Ending::ctrlCWaiting) {
        letGo();
    }
    if (ending == Ending::ctrlCLoading) {
        inPlace = waitForUnread(unread, process.hProcess, heldOutput, 60000);
    }
    if (ending != Ending::byItself && inPlace) {
        inPlace = WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT &&
                  GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
    }
    if (unread != nullptr && !inPlace) {
        CloseHandle(unread);
        unread = nullptr;
    }
    WaitForSingleObject(process.hProcess, 60000);
    letGo();
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    const UINT after = GetConsoleOutputCP();
    if (unread != nullptr) {
        CloseHandle(unread);
    }
    std::FILE* result = std::fopen(argv[1], "w");
    if (result == nullptr) {
        return 3;
    }
    std::fprintf(result, "%u %u %u %lu %d\n", before, during, after, status, inPlace ? 1 : 0);
    std::fclose(result);
    return 0;
}
