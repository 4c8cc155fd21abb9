// A program started in the background by a test: its standard output goes into a pipe that
// the test reads (or not, to hold the program up once the pipe is full), or to the null device;
// standard input and standard error are the null device. On Windows it is started as runTool
// starts a program (support/windows_start.h).
#pragma once

#ifndef _WIN32
#include <sys/types.h>
#endif

#include <chrono>
#include <string>
#include <vector>

class BackgroundRun {
  public:
    // `command` is the program's path and its arguments.
    BackgroundRun(const std::vector<std::string>& command, bool outputIntoPipe);
    // Kills the program if it still runs.
    ~BackgroundRun();
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;

#ifndef _WIN32
    pid_t pid() const {
        return child;
    }
#endif
    // Waits until the pipe holds at least `bytes` bytes that the test has not read; false when
    // the program ended or the time ran out first.
    bool waitForUnreadOutput(std::size_t bytes, std::chrono::seconds longest);
    // Reads the rest of the output up to the end.
    std::string readOutput();
    // Waits for the end: the exit status, or 128 + the signal that ended it.
    int wait();
    // Whether the program still runs.
    bool running();

  private:
#ifdef _WIN32
    void* process = nullptr;  // HANDLEs
    void* output = nullptr;
#else
    pid_t child = -1;
    int output = -1;
#endif
    bool ended = false;
    int status = -1;
};
