// The operating system's own file calls, for writing a file that must reach the disk whole.
//
// A C++ file stream cannot be synced to disk, so the save path writes through these calls
// (POSIX open/write/fsync/rename, or their Windows counterparts). Every call reports failure
// by its result; a short write is retried until all bytes are written or a call fails.
//
// This module is also where tests make the save path fail: `failOperationForTesting(k)` makes
// the k-th counted operation from then on fail, as the disk would. The counted operations are
// `createExclusive`, each write call inside `writeAll`, `syncFile`, `closeFile` and
// `replaceFile`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace os {

using FileHandle = int;
constexpr FileHandle noFile = -1;

// Creates a new file for writing with the given permission bits (the umask applies); fails if
// a file of that name exists already.
FileHandle createExclusive(const std::string& path, unsigned permissions);
bool writeAll(FileHandle file, const void* data, std::size_t size);
bool setPermissions(FileHandle file, unsigned permissions);
bool syncFile(FileHandle file);
// Asks the system to start writing the given byte range of the file to disk now, without
// waiting for it, so that a later syncFile has less left to do. A hint: it does nothing where
// the system has no such call, and its failure is not reported (syncFile reports what matters).
void startWriteback(FileHandle file, std::uint64_t offset, std::uint64_t length);
bool closeFile(FileHandle file);
// Renames `from` over `to`, replacing it in one step. On Windows (MoveFileEx) the file keeps
// what it was created with: the permissions that its directory gives a new file and the plain
// attributes, not the replaced file's own access list or attributes.
bool replaceFile(const std::string& from, const std::string& to);
bool removeFile(const std::string& path);
// Makes a rename inside the directory durable where the system allows it; best effort.
void syncDirectory(const std::string& directory);
// The permission bits of an existing file; none if it does not exist.
std::optional<unsigned> permissionsOf(const std::string& path);
int processId();

// Opens an existing file to read its attributes or to lock it: read-only, without blocking
// (a FIFO opens at once) and not inherited by programs started later. noFile when it cannot
// be opened; errno tells why.
FileHandle openExisting(const std::string& path);
// Closes a file opened by openExisting (not a counted operation: nothing was written to it).
void closeExisting(FileHandle file);

// What tells one file from another and shows a change of its content: the device and the
// file's number on it, its size, and the times of its last modification and attribute change.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t fileId = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds
    std::int64_t changed = 0;   // nanoseconds; the creation time on Windows
    bool sameFile(const FileIdentity& other) const {
        return device == other.device && fileId == other.fileId;
    }
    bool operator==(const FileIdentity& other) const {
        return sameFile(other) && size == other.size && modified == other.modified &&
               changed == other.changed;
    }
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};
// None when the attributes cannot be read.
std::optional<FileIdentity> identityOf(FileHandle file);
std::optional<FileIdentity> identityOf(const std::string& path);

enum class LockResult { locked, busy, unavailable };
// An advisory lock on the whole file, exclusive among the programs that lock it, held until
// the handle is closed. Does not wait: `busy` when another holds it, `unavailable` when the
// system or the file system cannot lock.
LockResult tryLockExclusive(FileHandle file);

// Gives the new file `to` what the old file `from` carries beside its content: the owner and
// group where the system allows it (both, or else the group alone, or else neither), the
// permission bits, and the extended attributes, which hold an access list. An attribute that
// may not be copied (security.* or trusted.* refused as not permitted), or a file system that
// has none, is passed over. False when the old file's attributes cannot be read or any other
// step fails.
bool copyAttributes(FileHandle from, FileHandle to);

// The longest file name (without directory) that the directory takes.
std::size_t nameLimit(const std::string& directory);

// 0 switches the injected failure off.
void failOperationForTesting(int operationNumber);

}  // namespace os
