// Files at any path and of any name on Windows, as the tests make and check them: every name in
// UTF-8 (as inside the program), every call the wide one on the "\\?\" form of an absolute path,
// so that a path past 260 characters (MAX_PATH) and a name outside the ANSI code page both work;
// and a drive letter mapped to a directory for the length of a test, as `subst` maps one.
#pragma once

#include <string>
#include <vector>

#include "support/bytes.h"

// `path` (absolute, either slash) in the wide "\\?\" form.
std::wstring longForm(const std::string& path);

// Creates the directory and every one missing above it; throws when one cannot be made.
void makeDirectories(const std::string& path);
void writeFileAt(const std::string& path, const Bytes& bytes);
// Throws when the file cannot be read.
Bytes readFileAt(const std::string& path);
// The names in the directory (without "." and ".."), sorted; throws when it cannot be listed.
std::vector<std::string> entriesAt(const std::string& directory);
// Removes the directory and everything in it, as far as it can.
void removeTree(const std::string& directory);

// A symbolic link at `link` to the file `target` (both Windows paths), as Wine's file system
// holds one: a Unix link, made by the Unix program "ln" (Wine makes none of its own), there once
// it shows the target's bytes. False outside Wine or when it cannot be made.
bool makeUnixLink(const std::string& target, const std::string& link);

// A drive letter that stands for `target` until the object goes: made with the system's
// `subst`, or under Wine, whose `subst` defines a name that its file system does not follow, by
// the link in the prefix's "dosdevices" directory that Wine's own drives are. A letter in use
// (by another test too) is passed over: the drive is taken only once a file that this object
// placed in `target` shows through it.
class MappedDrive {
  public:
    explicit MappedDrive(const std::string& target);
    ~MappedDrive();
    MappedDrive(const MappedDrive&) = delete;
    MappedDrive& operator=(const MappedDrive&) = delete;

    // The drive's root, as "Q:\"; empty when no drive could be mapped.
    const std::string& root() const { return driveRoot; }

  private:
    std::string target;
    std::string driveRoot;
    std::string wineLink;  // the Unix path of the link under Wine, or empty
};
