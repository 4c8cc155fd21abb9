// The system's InputFiles on Windows: the C runtime's descriptors, and the opened file's own full
// path (GetFinalPathNameByHandle) as the place of a found file.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <utility>
#include <vector>

#include "platform/file_identity_windows.h"
#include "platform/final_path_windows.h"
#include "platform/input_files.h"
#include "platform/lasting.h"
#include "platform/path_parts.h"

namespace {

// `found` moved to the open file's own full path as the system gives it.
FoundFile locationOf(const FoundFile& found, InputFiles::Handle file) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file));
    std::vector<char> path(32768);
    const DWORD length =
        handle == INVALID_HANDLE_VALUE
            ? 0
            : GetFinalPathNameByHandleA(handle, path.data(), static_cast<DWORD>(path.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= path.size()) {
        return found;  // the name as given, then
    }
    PathParts parts = splitPath(withoutLongPrefix(std::string(path.data(), length)), "/\\:");
    auto directory = std::make_shared<const HeldDirectory>(-1, parts.directory);
    return FoundFile{std::move(directory), parts.entry, found.shownDirectory};
}

class SystemInputFiles final : public InputFiles {
  public:
    std::optional<FoundFile> findFile(const std::string& name) override {
        PathParts parts = splitPath(name, "/\\:");
        auto directory = std::make_shared<const HeldDirectory>(-1, parts.directory);
        return FoundFile{std::move(directory), parts.entry, parts.directory};
    }

    Opened open(const std::string& name) override {
        Opened opened;
        const int handle = _open(name.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
        if (handle < 0) {
            return opened;
        }
        struct _stati64 status {};
        if (_fstati64(handle, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
            _close(handle);
            opened.opening = FileOpening::notRegularFile;
            return opened;
        }
        opened.handle = handle;
        opened.opening = FileOpening::opened;
        opened.size = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
        return opened;
    }

    OpenedEntry open(const FoundFile& found) override {
        OpenedEntry opened;
        static_cast<Opened&>(opened) = open(found.directory->path() + found.entry);
        if (opened.handle != noFile) {
            opened.entryIsFile = true;  // the location is taken from the open file itself
            opened.location = locationOf(found, opened.handle);
        }
        return opened;
    }

    // Opened for its attributes alone, which needs no read access, sharing everything.
    std::optional<FileIdentity> identityWithoutReading(const std::string& name) override {
        const HANDLE file =
            CreateFileA(name.c_str(), FILE_READ_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        std::optional<FileIdentity> identity = identityOfHandle(file);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
        }
        return identity;
    }

    std::optional<std::size_t> readAt(Handle file, std::uint64_t offset, void* destination,
                                      std::size_t count) override {
        if (_lseeki64(file, static_cast<__int64>(offset), SEEK_SET) < 0) {
            return std::nullopt;
        }
        const unsigned step = count > (1u << 30) ? (1u << 30) : static_cast<unsigned>(count);
        const int got = _read(file, destination, step);
        if (got < 0) {
            return std::nullopt;
        }
        return static_cast<std::size_t>(got);
    }

    void close(Handle file) override { _close(file); }
};

}  // namespace

InputFiles& systemInputFiles() {
    return lastingInstance<SystemInputFiles>();
}
