// A file's identity as Windows gives it for an open handle: the volume serial number, the file
// index, the size, and the times of the last write and of the creation.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

#include "platform/file_identity.h"

// None when the handle is not valid or its information cannot be read.
inline std::optional<FileIdentity> identityOfHandle(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (file == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file, &information)) {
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
    identity.changed = static_cast<std::int64_t>(
        join(information.ftCreationTime.dwHighDateTime, information.ftCreationTime.dwLowDateTime));
    return identity;
}
