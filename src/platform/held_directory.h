// A file found once, in a directory that stays held for the rest of the run.
//
// Finding (InputFiles::findFile) follows a name to the file that it stands for, once: it opens
// the directory part of the name as given (the current directory when the name has none) and,
// while the last component is a symbolic link, reads the link and moves to the directory of its
// target, relative to the one it holds, at most 40 links deep. What it finds is the held
// directory and the file's own name in it, which was not a link when it was looked at.
// Everything later done to the file (opening it, checking it, creating a file beside it,
// renaming over it, syncing the directory) is done relative to that directory, so that a link or
// a directory switched during the run cannot send the work to another file, and no absolute path
// is ever built: a working directory below one that the user may not search works as well as
// any.
//
// Windows cannot hold a directory this way. There the directory is a path: the directory part
// of the name until the file is opened, then the directory of the opened file's own full path
// as the system gives it (InputFiles::EntryOpening::location), which every later operation names
// the file by.
#pragma once

#include <memory>
#include <string>

// A directory held open until the last copy of its shared pointer goes.
class HeldDirectory {
  public:
    // Takes over `descriptor` (POSIX; -1 where nothing is held open) and keeps `path` (Windows
    // and the tests' file system: the directory's path, empty or ending in a separator).
    HeldDirectory(int descriptor, std::string path);
    ~HeldDirectory();
    HeldDirectory(const HeldDirectory&) = delete;
    HeldDirectory& operator=(const HeldDirectory&) = delete;

    int descriptor() const { return handle; }
    const std::string& path() const { return directoryPath; }

  private:
    int handle;
    std::string directoryPath;
};

struct FoundFile {
    std::shared_ptr<const HeldDirectory> directory;
    // The file's name in the directory: one component, never a link when it was found (on
    // Windows, where finding follows no link, the entry as it was named; opening places the
    // later steps at the file that the links lead to).
    std::string entry;
    // How messages name the directory: the directory part of the name as given, followed
    // through the links' targets; empty or ending in a separator.
    std::string shownDirectory;

    std::string shownName() const { return shownDirectory + entry; }
};
