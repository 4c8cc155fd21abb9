// The save's extras on Linux (save_extras.h): the append-only attribute through
// FS_IOC_GETFLAGS and statx, a mount point through statx, the capabilities through capget, the
// extended attributes (the access list among them) and early write-back through
// sync_file_range.
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/save_extras.h"

namespace {

// Whether a refused copy of this attribute is passed over: the system keeps the security.*
// and trusted.* attributes for itself, and a file system may have no extended attributes.
bool mayPassOver(const char* name, int error) {
    if (error == EOPNOTSUPP || error == ENOTSUP) {
        return true;
    }
    return error == EPERM &&
           (std::strncmp(name, "security.", 9) == 0 || std::strncmp(name, "trusted.", 8) == 0);
}

}  // namespace

bool copyExtendedAttributes(int from, int to) {
    std::vector<char> names;
    for (;;) {
        const ssize_t size = ::flistxattr(from, nullptr, 0);
        if (size < 0) {
            return errno == EOPNOTSUPP || errno == ENOTSUP;
        }
        names.resize(static_cast<std::size_t>(size));
        const ssize_t listed = ::flistxattr(from, names.data(), names.size());
        if (listed >= 0) {
            names.resize(static_cast<std::size_t>(listed));
            break;
        }
        if (errno != ERANGE) {  // ERANGE: an attribute was added meanwhile
            return false;
        }
    }
    std::vector<char> value;
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
        const char* name = names.data() + at;
        if (*name == '\0') {
            continue;
        }
        ssize_t length = -1;
        for (;;) {
            const ssize_t size = ::fgetxattr(from, name, nullptr, 0);
            if (size < 0) {
                break;
            }
            value.resize(static_cast<std::size_t>(size));
            length = ::fgetxattr(from, name, value.data(), value.size());
            if (length >= 0 || errno != ERANGE) {
                break;
            }
        }
        if (length < 0) {
            if (errno == ENODATA) {  // removed since the list was read
                continue;
            }
            return false;
        }
        if (::fsetxattr(to, name, value.data(), static_cast<std::size_t>(length), 0) != 0 &&
            !mayPassOver(name, errno)) {
            return false;
        }
    }
    return true;
}

bool copyAccessList(int, int) {
    return true;  // copied with the extended attributes, as system.posix_acl_access
}

bool mayOverrideOwners() {
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) {
        return true;
    }
    return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
}

bool directoryIsAppendOnly(int directory) {
    int flags = 0;  // the kernel reads and writes an int, whatever the call's name says
    if (::ioctl(directory, FS_IOC_GETFLAGS, &flags) == 0) {
        return (flags & FS_APPEND_FL) != 0;
    }
    // A directory held as a place alone cannot be asked so; statx tells of it all the same.
    struct statx status {};
    return ::statx(directory, "", AT_EMPTY_PATH, 0, &status) == 0 &&
           (status.stx_attributes_mask & STATX_ATTR_APPEND) != 0 &&
           (status.stx_attributes & STATX_ATTR_APPEND) != 0;
}

bool entryRefusesReplacing(int directory, const char* entry) {
    struct statx file {};
    if (::statx(directory, entry, AT_SYMLINK_NOFOLLOW, 0, &file) != 0) {
        return false;
    }
    const auto has = [&file](std::uint64_t attribute) {
        return (file.stx_attributes_mask & attribute) != 0 &&
               (file.stx_attributes & attribute) != 0;
    };
    // A mount point is busy, and a file kept append-only may not be removed: neither can be
    // renamed over.
    return has(STATX_ATTR_MOUNT_ROOT) || has(STATX_ATTR_APPEND);
}

void startEarlyWriteback(int file, std::uint64_t offset, std::uint64_t length) {
    ::sync_file_range(file, static_cast<off_t>(offset), static_cast<off_t>(length),
                      SYNC_FILE_RANGE_WRITE);
}
