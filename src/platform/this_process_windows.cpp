// The process on Windows: its arguments from the wide command line, the console in UTF-8, and
// names in the wide calls' form (wide_path_windows.h).
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
// After windows.h, which they need.
#include <shellapi.h>
#include <versionhelpers.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/console_code_page_windows.h"
#include "platform/file_identity_windows.h"
#include "platform/this_process.h"
#include "platform/wide_path_windows.h"

namespace {

// The console's output code page before the process set UTF-8; 0 when it was not changed.
UINT volatile consoleCodePageBefore = 0;

extern "C" void restoreConsoleCodePageAtExit() {
    restoreConsoleCodePage();
}

bool isConsole(int stream) {
    DWORD mode = 0;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(stream));
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

void restoreConsoleCodePage() {
    if (consoleCodePageBefore != 0) {
        SetConsoleOutputCP(consoleCodePageBefore);
    }
}

int processId() {
    return _getpid();
}

std::vector<std::string> programArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** const wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
    }
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) {
        arguments.push_back(utf8Text(wide[i]));
    }
    LocalFree(wide);
    return arguments;
}

bool openClosedStandardStreams() {
    return true;
}

void useRawOutput() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    if ((isConsole(_fileno(stdout)) || isConsole(_fileno(stderr))) && IsWindows8OrGreater()) {
        const UINT before = GetConsoleOutputCP();
        if (before != 0 && before != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
            consoleCodePageBefore = before;
            std::atexit(restoreConsoleCodePageAtExit);
        }
    }
}

void ignoreFailedWriteSignals() {}

std::optional<FileIdentity> standardStreamFile(int stream) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(stream));
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) {
        return std::nullopt;
    }
    if (std::optional<FileIdentity> identity = identityFromHandle(handle)) {
        return identity;
    }
    // A stream whose identity cannot be read is known by the file at its final path. (Wine
    // gives neither for a stream inherited from a Unix shell.)
    const std::optional<std::wstring> path = finalPathOfHandle(handle);
    if (!path) {
        return std::nullopt;
    }
    const HANDLE named = CreateFileW(path->c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    std::optional<FileIdentity> identity = identityFromHandle(named);
    if (named != INVALID_HANDLE_VALUE) {
        CloseHandle(named);
    }
    return identity;
}
