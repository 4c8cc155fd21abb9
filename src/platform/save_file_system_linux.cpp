// The system's SaveFileSystem on Linux: openat, writev, fsync and renameat relative to the held
// directory's descriptor, with Linux's own calls for the extended attributes, sync_file_range,
// the append-only flag, statx and the capabilities (HACKING.md says what another POSIX system
// uses instead).
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/lasting.h"
#include "platform/save_end_of_process.h"
#include "platform/save_file_system.h"

namespace {

using Handle = SaveFileSystem::Handle;

// Whether a refused copy of this attribute is passed over: the system keeps the security.*
// and trusted.* attributes for itself, and a file system may have no extended attributes.
bool mayPassOver(const char* name, int error) {
    if (error == EOPNOTSUPP || error == ENOTSUP) {
        return true;
    }
    return error == EPERM &&
           (std::strncmp(name, "security.", 9) == 0 || std::strncmp(name, "trusted.", 8) == 0);
}

bool copyExtendedAttributes(Handle from, Handle to) {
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

// Whether this process may act on a file as its owner could (CAP_FOWNER); true when it cannot
// be told, so that nothing is refused on a guess.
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

class SystemFileSystem final : public SaveEndOfProcess {
  public:
    Opening openExisting(const HeldDirectory& directory, const std::string& entry) override {
        const int file = ::openat(directory.descriptor(), entry.c_str(),
                                  O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        return openingOf(file, errno);
    }

    void closeExisting(Handle file) override { ::close(file); }

    bool mayWrite(const HeldDirectory& directory, const std::string& entry) override {
        return ::faccessat(directory.descriptor(), entry.c_str(), W_OK, AT_EACCESS) == 0;
    }

    bool appendOnly(const HeldDirectory& directory) override {
        int flags = 0;  // the kernel reads and writes an int, whatever the call's name says
        if (::ioctl(directory.descriptor(), FS_IOC_GETFLAGS, &flags) == 0) {
            return (flags & FS_APPEND_FL) != 0;
        }
        // A directory held as a place alone cannot be asked so; statx tells of it all the same.
        struct statx status {};
        return ::statx(directory.descriptor(), "", AT_EMPTY_PATH, 0, &status) == 0 &&
               (status.stx_attributes_mask & STATX_ATTR_APPEND) != 0 &&
               (status.stx_attributes & STATX_ATTR_APPEND) != 0;
    }

    bool mayReplace(const HeldDirectory& directory, const std::string& entry) override {
        struct statx place {};
        struct statx file {};
        if (::statx(directory.descriptor(), "", AT_EMPTY_PATH, STATX_UID | STATX_MODE, &place) !=
                0 ||
            ::statx(directory.descriptor(), entry.c_str(), AT_SYMLINK_NOFOLLOW, STATX_UID, &file) !=
                0) {
            return true;
        }
        // A mount point is busy: it cannot be renamed over.
        if ((file.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
            (file.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0) {
            return false;
        }
        // In a sticky directory only the owner of an entry or of the directory may replace the
        // entry, or a process that may override that.
        if ((place.stx_mask & STATX_MODE) == 0 || (place.stx_mask & STATX_UID) == 0 ||
            (file.stx_mask & STATX_UID) == 0 || (place.stx_mode & S_ISVTX) == 0) {
            return true;
        }
        const uid_t user = ::geteuid();
        return user == file.stx_uid || user == place.stx_uid || mayOverrideOwners();
    }

    Opening createExclusive(const HeldDirectory& directory, const std::string& entry,
                            unsigned permissions) override {
        const int file = ::openat(directory.descriptor(), entry.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, permissions);
        return openingOf(file, errno);
    }

    bool copyAttributes(Handle from, Handle to) override {
        struct stat status {};
        if (::fstat(from, &status) != 0) {
            return false;
        }
        // The owner first: a change of owner clears the set-user-ID and set-group-ID bits,
        // which the permission bits then bring back.
        if (::fchown(to, status.st_uid, status.st_gid) != 0 &&
            ::fchown(to, static_cast<uid_t>(-1), status.st_gid) != 0) {
            // Neither is allowed: the new file stays this user's, in this user's group.
        }
        if (::fchmod(to, status.st_mode & 07777) != 0) {
            return false;
        }
        return copyExtendedAttributes(from, to);
    }

    Written writeSomeGathered(Handle file, const Piece* pieces, std::size_t count) override {
        vectors.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            vectors[i].iov_base = const_cast<void*>(pieces[i].data);
            vectors[i].iov_len = pieces[i].size;
        }
        const ssize_t written = ::writev(file, vectors.data(), static_cast<int>(count));
        return writtenOf(written, errno);
    }

    std::size_t pieceLimit() override {
        const long limit = ::sysconf(_SC_IOV_MAX);
        if (limit > 0) {
            return static_cast<std::size_t>(limit);
        }
        return IOV_MAX;
    }

    bool gathersInPlace() override { return true; }

    void startWriteback(Handle file, std::uint64_t offset, std::uint64_t length) override {
        ::sync_file_range(file, static_cast<off_t>(offset), static_cast<off_t>(length),
                          SYNC_FILE_RANGE_WRITE);
    }

    bool syncFile(Handle file) override { return ::fsync(file) == 0; }

    bool closeFile(Handle file) override { return ::close(file) == 0; }

    bool replaceFile(const HeldDirectory& directory, const std::string& from,
                     const std::string& to) override {
        return ::renameat(directory.descriptor(), from.c_str(), directory.descriptor(),
                          to.c_str()) == 0;
    }

    bool removeFile(const HeldDirectory& directory, const std::string& entry) override {
        return ::unlinkat(directory.descriptor(), entry.c_str(), 0) == 0;
    }

    std::vector<std::string> entryNames(const HeldDirectory& directory) override {
        std::vector<std::string> names;
        // A listing of its own, so that the held descriptor's position stays as it is.
        const int listed =
            ::openat(directory.descriptor(), ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
        DIR* const entries = listed >= 0 ? ::fdopendir(listed) : nullptr;
        if (entries == nullptr) {
            if (listed >= 0) {
                ::close(listed);
            }
            return names;
        }
        while (const struct dirent* entry = ::readdir(entries)) {
            names.emplace_back(entry->d_name);
        }
        ::closedir(entries);
        return names;
    }

    void syncDirectory(const HeldDirectory& directory) override { ::fsync(directory.descriptor()); }

    std::size_t nameLimit(const HeldDirectory& directory) override {
        const long limit = ::fpathconf(directory.descriptor(), _PC_NAME_MAX);
        return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
    }

  private:
    std::vector<struct iovec> vectors;  // kept between calls, so that a call allocates nothing
};

}  // namespace

SaveFileSystem& systemSaveFileSystem() {
    return lastingInstance<SystemFileSystem>();
}
