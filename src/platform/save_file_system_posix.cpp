// The system's SaveFileSystem on POSIX systems: openat, faccessat, fstatat, writev, fsync,
// renameat, unlinkat and the listing, relative to the held directory's descriptor. What the
// save asks beyond POSIX (the append-only attribute, a mount point, the capabilities, the
// access list, the extended attributes, early write-back) is in save_extras.h, Linux's own or
// the plain form's.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "platform/pending_file.h"
#include "platform/process_instance.h"
#include "platform/save_extras.h"
#include "platform/save_file_system.h"

namespace {

// Puts what was written to the file or directory on disk. Where the system has F_FULLFSYNC
// (macOS), fsync leaves the data in the drive's cache and only that call has the drive write
// it; a file system that does not take it still gets the fsync.
#if ZEM10K_HAVE_FULLFSYNC
bool syncToDisk(int file) {
    return ::fcntl(file, F_FULLFSYNC) == 0 || ::fsync(file) == 0;
}
#else
bool syncToDisk(int file) {
    return ::fsync(file) == 0;
}
#endif

class SystemFileSystem final : public SaveFileSystem {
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
        return directoryIsAppendOnly(directory.descriptor());
    }

    bool mayReplace(const HeldDirectory& directory, const std::string& entry) override {
        if (entryRefusesReplacing(directory.descriptor(), entry.c_str())) {
            return false;
        }
        struct stat place {};
        struct stat file {};
        if (::fstat(directory.descriptor(), &place) != 0 ||
            ::fstatat(directory.descriptor(), entry.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0) {
            return true;
        }
        // In a sticky directory only the owner of an entry or of the directory may replace the
        // entry, or a process that may override that.
        if ((place.st_mode & S_ISVTX) == 0) {
            return true;
        }
        const uid_t user = ::geteuid();
        return user == file.st_uid || user == place.st_uid || mayOverrideOwners();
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
        return copyAccessList(from, to) && copyExtendedAttributes(from, to);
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
        startEarlyWriteback(file, offset, length);
    }

    bool syncFile(Handle file) override { return syncToDisk(file); }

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

    void syncDirectory(const HeldDirectory& directory) override {
        syncToDisk(directory.descriptor());
    }

    std::size_t nameLimit(const HeldDirectory& directory) override {
        const long limit = ::fpathconf(directory.descriptor(), _PC_NAME_MAX);
        return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
    }

    // The end of the save: the process's clean-up (pending_file.h) and its signals.
    void setPendingFile(const HeldDirectory& directory, const std::string& entry) override {
        removeOnEnd(directory, entry);
    }
    void clearPendingFile() override { cancelRemovalOnEnd(); }
    void holdEndingSignals() override { deferEndingSignals(); }

  private:
    std::vector<struct iovec> vectors;  // kept between calls, so that a call allocates nothing
};

}  // namespace

SaveFileSystem& systemSaveFileSystem() {
    return processInstance<SystemFileSystem>();
}
