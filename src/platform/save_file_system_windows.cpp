// The system's SaveFileSystem on Windows: files opened by CreateFileW, which tells why an opening
// failed, as the C runtime's descriptors (descriptor_windows.h), and MoveFileExW; every file
// named by the held directory's path and its entry, in the wide calls' form at any length
// (wide_path_windows.h).
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <vector>

#include "platform/descriptor_windows.h"
#include "platform/pending_file.h"
#include "platform/process_instance.h"
#include "platform/save_file_system.h"
#include "platform/wide_path_windows.h"

namespace {

std::wstring pathOf(const HeldDirectory& directory, const std::string& entry) {
    return systemPath(directory.path() + entry);
}

class SystemFileSystem final : public SaveFileSystem {
  public:
    // A folder that is no longer at the held path (moved, say) is another failure than a
    // missing entry: the system tells the two apart.
    Opening openExisting(const HeldDirectory& directory, const std::string& entry) override {
        const DescriptorOpening file = openDescriptor(pathOf(directory, entry), GENERIC_READ,
                                                      OPEN_EXISTING, _O_RDONLY | _O_BINARY);
        return openingOf(file,
                         file.error == ERROR_FILE_NOT_FOUND ? Failure::noSuchFile : Failure::other);
    }

    void closeExisting(Handle file) override { _close(file); }

    bool mayWrite(const HeldDirectory& directory, const std::string& entry) override {
        return _waccess(pathOf(directory, entry).c_str(), 2) == 0;
    }

    bool appendOnly(const HeldDirectory& directory) override {
        (void)directory;
        return false;
    }

    bool mayReplace(const HeldDirectory& directory, const std::string& entry) override {
        (void)directory;
        (void)entry;
        return true;  // a read-only file or a locked one is for the rename to tell
    }

    // The new file's handle goes to the clean-up, which must close it before it can remove the
    // file.
    Opening createExclusive(const HeldDirectory& directory, const std::string& entry,
                            unsigned permissions) override {
        (void)permissions;
        const DescriptorOpening file = openDescriptor(pathOf(directory, entry), GENERIC_WRITE,
                                                      CREATE_NEW, _O_WRONLY | _O_BINARY);
        const Failure failure =
            file.error == ERROR_FILE_EXISTS || file.error == ERROR_ALREADY_EXISTS
                ? Failure::nameTaken
            : file.error == ERROR_FILE_NOT_FOUND || file.error == ERROR_PATH_NOT_FOUND
                ? Failure::noSuchFile
                : Failure::other;
        const Opening opening = openingOf(file, failure);
        if (opening.opened()) {
            setPendingHandle(opening.handle);
        }
        return opening;
    }

    bool copyAttributes(Handle from, Handle to) override {
        // A replaced file on Windows carries what its directory gives a new file (see
        // replaceFile); only the old file's attributes must be readable.
        struct _stat64 status {};
        (void)to;
        return _fstat64(from, &status) == 0;
    }

    Written writeSomeGathered(Handle file, const Piece* pieces, std::size_t count) override {
        // Piece by piece, up to the first that is not written whole; a failure after some
        // bytes were written is left for the next call to meet.
        long long total = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned size =
                pieces[i].size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(pieces[i].size);
            const long long step = _write(file, pieces[i].data, size);
            if (step < 0) {
                return total > 0 ? writtenOf(total, 0) : writtenOf(step, errno);
            }
            total += step;
            if (static_cast<std::size_t>(step) < pieces[i].size) {  // also a piece over 1 GiB
                break;
            }
        }
        return writtenOf(total, 0);
    }

    std::size_t pieceLimit() override { return windowsPieceLimit; }

    bool gathersInPlace() override { return false; }

    void startWriteback(Handle file, std::uint64_t offset, std::uint64_t length) override {
        (void)file;
        (void)offset;
        (void)length;
    }

    bool syncFile(Handle file) override { return _commit(file) == 0; }

    bool closeFile(Handle file) override {
        setPendingHandle(-1);
        return _close(file) == 0;
    }

    bool replaceFile(const HeldDirectory& directory, const std::string& from,
                     const std::string& to) override {
        return MoveFileExW(pathOf(directory, from).c_str(), pathOf(directory, to).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    }

    bool removeFile(const HeldDirectory& directory, const std::string& entry) override {
        return DeleteFileW(pathOf(directory, entry).c_str()) != 0;
    }

    std::vector<std::string> entryNames(const HeldDirectory& directory) override {
        std::vector<std::string> names;
        WIN32_FIND_DATAW found{};
        const HANDLE search = FindFirstFileW(pathOf(directory, "*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) {
            return names;
        }
        do {
            names.push_back(utf8Text(found.cFileName));
        } while (FindNextFileW(search, &found));
        FindClose(search);
        return names;
    }

    void syncDirectory(const HeldDirectory& directory) override { (void)directory; }

    std::size_t nameLimit(const HeldDirectory& directory) override {
        (void)directory;
        return 255;  // UTF-16 units, and a UTF-8 name is never shorter in bytes than in those
    }

    // The end of the save: the process's clean-up (pending_file.h) and its signals.
    void setPendingFile(const HeldDirectory& directory, const std::string& entry) override {
        removeOnEnd(directory, entry);
    }
    void clearPendingFile() override { cancelRemovalOnEnd(); }
    void holdEndingSignals() override { deferEndingSignals(); }

  private:
    static Opening openingOf(const DescriptorOpening& file, Failure failure) {
        return file.descriptor >= 0 ? Opening{file.descriptor, Failure::none}
                                    : Opening{noFile, failure};
    }

    // The pieces are written one by one, so any number would do; this bounds a call.
    static constexpr std::size_t windowsPieceLimit = 1024;
};

}  // namespace

SaveFileSystem& systemSaveFileSystem() {
    return processInstance<SystemFileSystem>();
}
