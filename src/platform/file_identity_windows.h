// A file's identity as Windows gives it for an open handle: the volume serial number, the file
// index, the size, the time of the last write, and the change time as the system keeps it
// (FILE_BASIC_INFO's ChangeTime: every change of the content or the attributes moves it on, and
// no program sets it back by setting the write time, as copy and sync tools do; only a program
// that sets ChangeTime itself can).
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

#include "platform/file_identity.h"

// None when the handle is not valid or its information cannot be read.
inline std::optional<FileIdentity> identityFromHandle(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information{};
    FILE_BASIC_INFO times{};
    if (file == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file, &information) ||
        !GetFileInformationByHandleEx(file, FileBasicInfo, &times, sizeof times)) {
        return std::nullopt;
    }
    const auto join = [](DWORD high, DWORD low) {
        return (static_cast<std::uint64_t>(high) << 32) | low;
    };
    FileIdentity identity;
    identity.device = information.dwVolumeSerialNumber;
    identity.fileId = join(information.nFileIndexHigh, information.nFileIndexLow);
    identity.size = join(information.nFileSizeHigh, information.nFileSizeLow);
    identity.modified = static_cast<std::int64_t>(join(information.ftLastWriteTime.dwHighDateTime,
                                                       information.ftLastWriteTime.dwLowDateTime));
    identity.changed = times.ChangeTime.QuadPart;
    return identity;
}
