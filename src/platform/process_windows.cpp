// The process on Windows.
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "platform/process.h"

namespace {

std::optional<FileIdentity> keyOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (file == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file, &information)) {
        return std::nullopt;
    }
    FileIdentity identity;
    identity.device = information.dwVolumeSerialNumber;
    // The index comes as two 32-bit halves; the high one is widened before the shift, or its bits
    // would be lost: high 1 and low 2 give 4294967298.
    identity.fileId =
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return identity;
}

}  // namespace

int processId() {
    return _getpid();
}

bool openClosedStandardStreams() {
    return true;
}

void useRawOutput() {
    // In text mode the C runtime would write each line feed as a carriage return and a line feed.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

// Windows has no SIGPIPE: a write to a broken pipe just fails.
void ignoreFailedWriteSignals() {}

std::optional<FileIdentity> standardStreamFile(int stream) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(stream));
    // A console or a pipe has no file identity, so it gives none.
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) {
        return std::nullopt;
    }
    return keyOf(handle);
}
