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
// Renames `from` over `to`, replacing it in one step.
bool replaceFile(const std::string& from, const std::string& to);
bool removeFile(const std::string& path);
// Makes a rename inside the directory durable where the system allows it; best effort.
void syncDirectory(const std::string& directory);
// The permission bits of an existing file; none if it does not exist.
std::optional<unsigned> permissionsOf(const std::string& path);
int processId();

// 0 switches the injected failure off.
void failOperationForTesting(int operationNumber);

}  // namespace os
