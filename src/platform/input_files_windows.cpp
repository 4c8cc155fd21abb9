// The system's InputFiles on Windows: files opened by CreateFileW as the C runtime's descriptors
// (descriptor_windows.h), at any length (wide_path_windows.h), the opened file's own final path
// (GetFinalPathNameByHandleW) as the place of a found file, and the identities from
// GetFileInformationByHandle. A held directory (held_directory.h) is its path alone, which the
// system cannot hold open.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <optional>
#include <string>
#include <utility>

#include "platform/descriptor_windows.h"
#include "platform/file_identity_windows.h"
#include "platform/input_files.h"
#include "platform/path_parts.h"
#include "platform/process_instance.h"
#include "platform/wide_path_windows.h"

namespace {

// `found` moved to the open file's own final path as the system gives it, in the "\\?\" form
// that every later call takes as it is.
FoundFile locationOf(const FoundFile& found, InputFiles::Handle file) {
    const std::optional<std::wstring> path =
        finalPathOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(file)));
    if (!path) {
        return found;  // the name as given, then
    }
    PathParts parts = splitPath(utf8Text(*path), "\\");
    auto directory = std::make_shared<const HeldDirectory>(-1, parts.directory);
    return FoundFile{std::move(directory), parts.entry, found.shownDirectory};
}

class SystemInputFiles final : public InputFiles {
  public:
    std::optional<FoundFile> findFile(const std::string& name) override {
        // The colon counts as a separator, so C:a.txt gives the directory C: and the entry a.txt.
        // Nothing is looked up on disk here, so a missing file shows only at the opening.
        PathParts parts = splitPath(name, "/\\:");
        auto directory = std::make_shared<const HeldDirectory>(-1, parts.directory);
        return FoundFile{std::move(directory), parts.entry, parts.directory};
    }

    Opening open(const std::string& name) override {
        Opening opened;
        const int handle =
            openDescriptor(systemPath(name), GENERIC_READ, OPEN_EXISTING, _O_RDONLY | _O_BINARY)
                .descriptor;
        if (handle < 0) {
            return opened;
        }
        struct _stati64 status {};
        if (_fstati64(handle, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
            _close(handle);
            opened.outcome = OpeningOutcome::notRegularFile;
            return opened;
        }
        opened.handle = handle;
        opened.outcome = OpeningOutcome::opened;
        opened.size = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
        return opened;
    }

    EntryOpening open(const FoundFile& found) override {
        EntryOpening opened;
        static_cast<Opening&>(opened) = open(found.directory->path() + found.entry);
        if (opened.handle != noFile) {
            opened.entryIsFile = true;  // the location is taken from the open file itself
            opened.location = locationOf(found, opened.handle);
        }
        return opened;
    }

    // Opened for its attributes alone, which needs no read access, sharing everything.
    std::optional<FileIdentity> identityWithoutReading(const std::string& name) override {
        const HANDLE file =
            CreateFileW(systemPath(name).c_str(), FILE_READ_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        std::optional<FileIdentity> identity = identityFromHandle(file);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
        }
        return identity;
    }

    std::optional<FileIdentity> identityOfOpenFile(Handle file) override {
        return identityFromHandle(reinterpret_cast<HANDLE>(_get_osfhandle(file)));
    }

    // The entry itself: a link or junction is opened as it is, not followed.
    std::optional<FileIdentity> identityOfEntry(const FoundFile& found) override {
        const std::wstring path = systemPath(found.directory->path() + found.entry);
        const HANDLE file = CreateFileW(
            path.c_str(), FILE_READ_ATTRIBUTES,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        std::optional<FileIdentity> identity = identityFromHandle(file);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
        }
        return identity;
    }

    std::optional<std::size_t> readAt(Handle file, std::uint64_t offset, void* destination,
                                      std::size_t count) override {
        // Seeking and reading share the descriptor's one position, so calls on the same handle
        // must not overlap.
        if (_lseeki64(file, static_cast<__int64>(offset), SEEK_SET) < 0) {
            return std::nullopt;
        }
        // _read refuses counts above INT_MAX, so a request for 3 GiB reads at most 1 GiB; the
        // caller goes on from the returned count.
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

// A held directory: its path alone, which the system cannot hold open.
HeldDirectory::HeldDirectory(int descriptor, std::string path)
    : handle(descriptor), directoryPath(std::move(path)) {}

HeldDirectory::~HeldDirectory() = default;

InputFiles& systemInputFiles() {
    return processInstance<SystemInputFiles>();
}
