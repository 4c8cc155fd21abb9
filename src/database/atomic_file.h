// AtomicFile: replaces a file as a whole, or leaves it as it was.
//
// The new content goes to a temporary file beside the file it replaces, created exclusively
// under a name unique to this process, so that two runs at the same time never write into one
// file, and given the permission bits of the old file (a new file gets 0664 less the umask).
// An existing file that this process may not write is not replaced: `create` fails, as
// opening it for writing would. `commit` flushes the content, syncs it to disk, closes the
// file and renames it over the old one; the old content stays intact until that rename. While
// the content is written, each further 8 MiB is sent on to the disk where the system allows
// it, so that the sync at the commit waits only for the rest. When the name is a symbolic
// link, the file it points to is replaced and the link stays a link.
//
// Until the commit, the temporary file is removed whatever ends the run: a failed write or
// commit, the destructor, the process exit through `fail`, or an interrupt (SIGINT, SIGTERM,
// SIGHUP). Only a killed process can leave it behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/output_stream.h"
#include "driver/os_file.h"

class AtomicFile final : public OutputStream {
  public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile() override;

    // Creates the temporary file for `target`; false when it cannot be created.
    bool create(const std::string& target);
    // Buffered; a failure is recorded and every later write does nothing.
    void write(const void* data, std::size_t size) override;
    bool failed() const override { return failure; }
    // Puts the new content in place; false (and the temporary file gone) on any failure.
    bool commit();

  private:
    void flushBuffer();
    void writeThrough(const void* data, std::size_t size);
    void discard();

    std::string targetPath;
    std::string temporaryPath;
    std::string directoryPath;
    os::FileHandle handle = os::noFile;
    std::vector<std::uint8_t> buffer;
    std::size_t buffered = 0;
    std::uint64_t written = 0;        // bytes handed to the file so far
    std::uint64_t writebackFrom = 0;  // where the bytes not yet sent to the disk begin
    bool failure = false;
};
