// What tells one file from another and shows a change of its content: the device and the
// file's number on it (on Windows the volume serial number and the file index), its size, and
// the times of its last modification and attribute change (on Windows the change time that
// the system keeps, FILE_BASIC_INFO's ChangeTime).
#pragma once

#include <cstdint>

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t fileId = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds, or the system's own unit
    std::int64_t changed = 0;

    // The same file, whatever its content.
    bool sameFile(const FileIdentity& other) const {
        return device == other.device && fileId == other.fileId;
    }
    // The same file with the same size and times.
    bool operator==(const FileIdentity& other) const {
        return sameFile(other) && size == other.size && modified == other.modified &&
               changed == other.changed;
    }
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};
