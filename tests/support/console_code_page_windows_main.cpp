// zem10k_console_code_page: the console's output code page around a run of the tool, on
// Windows. Started on a console (a pseudo-terminal under Wine), it holds the run's database as
// another run would, starts the tool on the same console, notes the code page that the console
// has while the tool waits for the database, lets go, and writes into the result file one line:
// the code page before the run, during it, after it, and the tool's exit status.
//
//     zem10k_console_code_page <result file> <tool> <player> <game directory>
//
// Status 2 for a wrong command line, 4 when the tool cannot be started.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/file_locking_windows.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("usage: zem10k_console_code_page <result> <tool> <player> <directory>\n",
                   stderr);
        return 2;
    }
    const std::string tool = argv[2];
    const std::string player = argv[3];
    const std::string directory = argv[4];
    const UINT before = GetConsoleOutputCP();
    const HANDLE held =
        CreateMutexA(nullptr, TRUE, fileMutexName(directory + "/zem" + player + ".db").c_str());
    std::string commandLine = "\"" + tool + "\" " + player + " \"" + directory + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(tool.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
        return 4;
    }
    // The tool sets its code page at its start and waits at least a second for the database.
    UINT during = before;
    const ULONGLONG deadline = GetTickCount64() + 20000;
    while (during == before && GetTickCount64() < deadline &&
           WaitForSingleObject(process.hProcess, 1) == WAIT_TIMEOUT) {
        during = GetConsoleOutputCP();
    }
    if (held != nullptr) {
        ReleaseMutex(held);
        CloseHandle(held);
    }
    WaitForSingleObject(process.hProcess, 60000);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    const UINT after = GetConsoleOutputCP();
    std::FILE* result = std::fopen(argv[1], "w");
    if (result == nullptr) {
        return 3;
    }
    std::fprintf(result, "%u %u %u %lu\n", before, during, after, status);
    std::fclose(result);
    return 0;
}
