// The process on Windows.
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/file_identity_windows.h"
#include "platform/this_process.h"

int processId() {
    return _getpid();
}

bool openClosedStandardStreams() {
    return true;
}

void useRawOutput() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

void ignoreFailedWriteSignals() {}

std::optional<FileIdentity> standardStreamFile(int stream) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(stream));
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) {
        return std::nullopt;
    }
    if (std::optional<FileIdentity> identity = identityOfHandle(handle)) {
        return identity;
    }
    // A stream whose identity cannot be read is known by the file at its final path. (Wine
    // gives neither for a stream inherited from a Unix shell.)
    std::vector<char> path(32768);
    const DWORD length =
        GetFinalPathNameByHandleA(handle, path.data(), static_cast<DWORD>(path.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= path.size()) {
        return std::nullopt;
    }
    const HANDLE named = CreateFileA(path.data(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    std::optional<FileIdentity> identity = identityOfHandle(named);
    if (named != INVALID_HANDLE_VALUE) {
        CloseHandle(named);
    }
    return identity;
}
