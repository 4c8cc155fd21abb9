// What the POSIX save (save_file_system_posix.cpp) asks of the system beyond POSIX, one
// function each: Linux's own calls (save_extras_linux.cpp), or the plain POSIX form's answers
// without them (save_extras_plain.cpp), which the build takes on any other POSIX system and
// in the portable build on Linux. Each says what the plain form does without the call; none
// of them is needed for a save to be whole, only to refuse one early or to keep more of the
// old file.
#pragma once

#include <cstdint>

// Whether the system keeps the directory append-only, so that a file created in it could be
// neither renamed nor removed. Linux: FS_IOC_GETFLAGS, or statx for a directory held as a
// place alone. Plain: false; the creation goes ahead and the rename refuses it.
bool directoryIsAppendOnly(int directory);

// Whether the system is certain to refuse renaming over the entry for what the entry itself
// is: a mount point, or a file that it keeps append-only. Linux: statx's attributes (a mount
// point told from kernel 5.8 on). Plain: false; the rename decides, as before Linux 5.8.
bool entryRefusesReplacing(int directory, const char* entry);

// Whether this process may act on a file as its owner could, in a sticky directory among
// others. Linux: CAP_FOWNER in the effective set, true when that cannot be read, so that
// nothing is refused on a guess. Plain: the superuser may.
bool mayOverrideOwners();

// Copies the access list of `from` to `to`, which has its mode bits already (the mask of a
// list is in its group bits); passes over a file system that keeps no such list, and false
// when one that it keeps could not be copied. Linux: true, the list is copied with the
// extended attributes (system.posix_acl_access). Plain: the POSIX.1e calls acl_get_fd and
// acl_set_fd where the system has them (cmake/SystemFeatures.cmake); else nothing is copied,
// true, and the group bits keep the list's mask.
bool copyAccessList(int from, int to);

// Copies the extended attributes of `from` to `to`, passing over those that the system keeps
// for itself (security.*, trusted.*) and a file system that has none; false when one that
// could be copied was not. Linux: flistxattr, fgetxattr, fsetxattr. Plain: none is copied,
// true.
bool copyExtendedAttributes(int from, int to);

// Starts writing the byte range of the file to disk without waiting, so that the sync has less
// left to do; failures are not reported. Linux: sync_file_range. Plain: nothing, the sync
// writes it all.
void startEarlyWriteback(int file, std::uint64_t offset, std::uint64_t length);
