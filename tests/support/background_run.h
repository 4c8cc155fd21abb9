// A program started in the background by a test: its standard output goes into a pipe that
// the test reads (or not, to hold the program up once the pipe is full), or to the null device;
// standard input and standard error are the null device. On POSIX systems the program starts
// with every signal at its default and none blocked, and runs in a process group of its own, which
// is killed whole if it still runs at the end (a tracer and the process it traces, say). On Windows
// it is started as runTool starts a program (support/windows_start.h), and killed alone; a pipe
// held full before the start is POSIX-only.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

// Where the standard output of a program started in the background goes.
enum class BackgroundOutput {
    nullDevice,
    pipe,      // a pipe that the test reads
    heldPipe,  // a pipe that is full before the program starts, so that its first write waits
               // until the test reads (POSIX only)
};

class BackgroundRun {
  public:
    // `command` is the program's path and its arguments.
    BackgroundRun(const std::vector<std::string>& command, BackgroundOutput output);
    // Kills the program if it still runs.
    ~BackgroundRun();
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;

    // The program's process id.
    int pid() const;
    // Waits until the pipe holds at least `bytes` bytes of the program that the test has not
    // read; false when the program ended or the time ran out first.
    bool waitForUnreadOutput(std::size_t bytes, std::chrono::seconds longest);
    // Reads the rest of the output up to the end (without what filled the pipe beforehand).
    std::string readOutput();
    // Waits for the end: the exit status, or 128 + the signal that ended it.
    int wait();
    // Whether the program still runs.
    bool running();

  private:
    struct Process;  // the program and its pipe as the system knows them
    std::unique_ptr<Process> process;
    bool ended = false;
    int status = -1;
};
