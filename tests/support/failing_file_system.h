// A file system for the save that fails where a test chooses, as a full or failing disk would.
//
// Every operation goes to the system's own file system. The counted ones, those whose failure
// the save must report, are numbered from 1 in the order they happen: "create" (a temporary
// file), "write" (each write call), "sync", "close" and "rename". The one whose number was
// given fails with EIO instead, once: a failing write call first writes half of its bytes, as
// a disk that fills up part-way does, and a failing close still closes the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "database/save_file_system.h"

class FailingFileSystem final : public SaveFileSystem {
  public:
    // 0: nothing fails.
    explicit FailingFileSystem(int failingOperation = 0) : failing(failingOperation) {}

    // The counted operations so far, in order, by the names above.
    const std::vector<std::string>& operations() const { return counted; }

    Handle openExisting(const std::string& path) override;
    void closeExisting(Handle file) override;
    bool mayWrite(const std::string& path) override;
    Handle createExclusive(const std::string& path, unsigned permissions) override;
    bool copyAttributes(Handle from, Handle to) override;
    long long writeSome(Handle file, const void* data, std::size_t size) override;
    void startWriteback(Handle file, std::uint64_t offset, std::uint64_t length) override;
    bool syncFile(Handle file) override;
    bool closeFile(Handle file) override;
    bool replaceFile(const std::string& from, const std::string& to) override;
    bool removeFile(const std::string& path) override;
    void syncDirectory(const std::string& directory) override;
    std::size_t nameLimit(const std::string& directory) override;

  private:
    // Counts one operation; true (and errno EIO) when it is the one that fails.
    bool fails(const char* operation);

    int failing;
    std::vector<std::string> counted;
};
