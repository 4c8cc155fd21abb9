// AtomicFile: replaces a file as a whole, or leaves it as it was.
//
// The file is named by where it was found (platform/held_directory.h): its entry in a held
// directory, in which every step below takes place, so that the file replaced is the file that
// was found, never another that a switched link or directory points to, and a link is never
// replaced itself. A directory that the system keeps append-only is refused before anything is
// created in it.
//
// The new content goes to a temporary file beside the file it replaces, created exclusively
// under a name unique to this process and try (files/temporary_names.h), so that two writers
// never write into one file. The temporary file gets what the old file carries beside its
// content: its owner and group where the system allows, its permission bits and its extended
// attributes (SaveFileSystem::copyAttributes); a new file gets 0664 less the umask. If the old
// file's attributes cannot be read, or it may not be written by this process, `create` fails,
// as opening it for writing would; so it does, before anything is created, when the system is
// certain to refuse the rename over it (SaveFileSystem::mayReplace: a sticky directory of
// another user's, a mount point, an append-only file). The content is written through
// GatheredWrites (files/gathered_writes.h).
//
// `finish` writes the rest of the content, syncs it to disk and closes the file; `commit` then
// renames it over the old one, which stays intact until that rename, and syncs the held
// directory.
//
// Until the commit, the temporary file is removed whatever ends the run: a failed write or
// commit, the destructor, and through the clean-up that the SaveFileSystem registers it with
// (SaveFileSystem::setPendingFile) the process exit, `fail` among its ways, and every signal
// that ends the process but SIGKILL. Only a killed
// process can leave it behind, for `removeLeftovers` of a later run. Where the temporary file
// can be neither renamed nor removed, and is still there (another run may have removed it as a
// leftover), `leftBehind` names it.
//
// Every file operation goes through the SaveFileSystem that the AtomicFile is given.
#pragma once

#include <optional>
#include <string>

#include "files/gathered_writes.h"
#include "files/output_stream.h"
#include "platform/held_directory.h"
#include "platform/save_file_system.h"

class AtomicFile final : public OutputStream {
  public:
    explicit AtomicFile(SaveFileSystem& fileSystem) : saving(fileSystem) {}
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile() override;

    // Creates the temporary file beside `target`; false when it cannot be created.
    bool create(const FoundFile& target);
    // Copied or written at once; a failure is recorded and every later write does nothing.
    void write(const void* data, std::size_t size) override;
    // As write, but large pieces are referenced, not copied: they must stay valid and
    // unchanged until finish, commit or discard.
    void writeKept(const void* data, std::size_t size) override;
    bool failed() const override { return failure || (content && content->failed()); }
    // Puts the whole content on disk and closes the file; false (and the temporary file gone)
    // on any failure.
    bool finish();
    // Finishes if that has not been done, then renames the temporary file over the target;
    // false (and the temporary file gone) on any failure.
    bool commit();
    // Removes the temporary file; the target stays as it was.
    void discard();
    // The temporary file's name, as messages give it, when it could not be removed and is
    // still there; else "".
    const std::string& leftBehind() const { return leftBehindName; }

  private:
    SaveFileSystem& saving;
    FoundFile location;  // the file to replace
    std::string
        temporaryEntry;  // the temporary file's entry in the held directory; "" when there is none
    std::string leftBehindName;
    std::optional<OwnedFile> temporary;     // while the temporary file is open
    std::optional<GatheredWrites> content;  // as long as `temporary`
    bool failure = false;
    bool finished = false;

    bool stillThere(const std::string& entry);
};
