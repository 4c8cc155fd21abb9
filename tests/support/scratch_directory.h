// A fresh, empty directory for one test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/bytes.h"

class ScratchDirectory {
  public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return root; }
    // The path of a file inside, as a string with a trailing separator-free name. Joined with
    // "/" as the tool joins a game directory and a file name, also on Windows.
    std::string file(const std::string& name) const { return root.string() + "/" + name; }
    // The directory itself with a "/" behind it, as a game directory argument would name it.
    std::string withSlash() const { return root.string() + "/"; }

    void write(const std::string& name, const Bytes& bytes) const;
    void write(const std::string& name, const std::string& text) const;
    Bytes read(const std::string& name) const;
    bool exists(const std::string& name) const;
    // The names of all entries, sorted.
    std::vector<std::string> entries() const;

  private:
    std::filesystem::path root;
};

Bytes readBytes(const std::string& path);
void writeBytes(const std::string& path, const Bytes& bytes);
