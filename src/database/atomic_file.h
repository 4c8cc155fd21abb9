// AtomicFile: replaces a file as a whole, or leaves it as it was.
//
// The new content goes to a temporary file beside the file it replaces, created exclusively
// under a name unique to this process, so that two writers never write into one file. The
// name is the old file's name followed by ".<process id>-<n>.tmp" while that fits the
// directory's limit on name length, and "zem10k-<16 hex digits>.<process id>-<n>.tmp" when it
// does not, the digits standing for the old file's name (nameHash). The temporary file
// gets what the old file carries beside its content: its owner and group where the system
// allows, its permission bits and its extended attributes (SaveFileSystem::copyAttributes); a
// new file gets 0664 less the umask. If the old file's attributes cannot be read, or it may not be
// written by this process, `create` fails, as opening it for writing would.
//
// `finish` flushes the content, syncs it to disk and closes the file; `commit` then renames it
// over the old one, which stays intact until that rename. While the content is written, each
// further 8 MiB is sent on to the disk where the system allows it, so that the sync waits only
// for the rest. When the name is a symbolic link, the file it points to is replaced and the
// link stays a link.
//
// Until the commit, the temporary file is removed whatever ends the run: a failed write or
// commit, the destructor, the process exit through `fail`, or the signals SIGINT, SIGTERM,
// SIGHUP and SIGQUIT (a signal that the program was started with ignored stays ignored). Only
// a killed process can leave it behind; `removeLeftovers` removes such files of earlier runs.
// `holdSignals` holds those signals back from then until the process ends, so that a run that
// goes on to the rename also ends normally.
//
// Every file operation goes through the SaveFileSystem that the AtomicFile is given, the
// system's own by default. A write call that writes fewer bytes than asked is repeated with the
// rest until all bytes are written or a call fails; one that a signal interrupts is repeated.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/output_stream.h"
#include "database/save_file_system.h"

class AtomicFile final : public OutputStream {
  public:
    explicit AtomicFile(SaveFileSystem& fileSystem = systemFileSystem()) : system(fileSystem) {}
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile() override;

    // Creates the temporary file for `target`; false when it cannot be created.
    bool create(const std::string& target);
    // Buffered; a failure is recorded and every later write does nothing.
    void write(const void* data, std::size_t size) override;
    bool failed() const override { return failure; }
    // Puts the whole content on disk and closes the file; false (and the temporary file gone)
    // on any failure.
    bool finish();
    // Finishes if that has not been done, then renames the temporary file over the target;
    // false (and the temporary file gone) on any failure.
    bool commit();
    // Removes the temporary file; the target stays as it was.
    void discard();

    // Holds back, until the process ends, the signals that otherwise remove the temporary
    // file and end the process.
    static void holdSignals();
    // Removes the temporary files that runs writing `target` left behind when they were
    // killed. Only while no other writer of `target` can be at work.
    static void removeLeftovers(const std::string& target,
                                SaveFileSystem& fileSystem = systemFileSystem());

  private:
    void flushBuffer();
    void writeThrough(const void* data, std::size_t size);

    SaveFileSystem& system;
    std::string targetPath;
    std::string temporaryPath;
    std::string directoryPath;
    SaveFileSystem::Handle handle = SaveFileSystem::noFile;
    std::vector<std::uint8_t> buffer;
    std::size_t buffered = 0;
    std::uint64_t written = 0;        // bytes handed to the file so far
    std::uint64_t writebackFrom = 0;  // where the bytes not yet sent to the disk begin
    bool failure = false;
    bool finished = false;
};
