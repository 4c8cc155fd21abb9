// What happens to the entries of one directory, as Linux's inotify reports it: a test waits
// for a file to be opened, read, created or renamed into the directory by a program that it
// started, and acts at that moment. Events are queued from construction on, so none that
// comes between the start of the program and the wait is lost.
#pragma once

#if defined(__linux__)

#include <chrono>
#include <cstdint>
#include <string>

class DirectoryEvents {
  public:
    // Watches `directory` for the inotify events in `mask` (IN_ACCESS, IN_CREATE, ...).
    DirectoryEvents(const std::string& directory, std::uint32_t mask);
    ~DirectoryEvents();
    DirectoryEvents(const DirectoryEvents&) = delete;
    DirectoryEvents& operator=(const DirectoryEvents&) = delete;

    // Waits until an event of `mask` names the entry `name`, skipping all others; false when
    // `longest` passed first.
    bool waitFor(std::uint32_t mask, const std::string& name, std::chrono::milliseconds longest);

  private:
    int watcher = -1;
    std::string queued;  // events read from the watcher and not yet looked at
};

#endif
