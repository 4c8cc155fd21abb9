/*
 * Starts a program without waiting for it, with its standard streams on NUL or a pipe, and lets a
 * test watch, read and end it. The constructor opens the handles, hands them to the child and
 * closes its own copies, keeping only the process handle and the pipe's read end. `running` and
 * `wait` both store the exit status once the process has ended, and later calls answer from that.
 * The destructor ends a child that still runs.
 */
#include "support/background_run.h"

#include <windows.h>

#include <memory>
#include <stdexcept>
#include <thread>

#include "support/windows_start.h"

struct BackgroundRun::Process {
    HANDLE handle = nullptr;
    HANDLE output = nullptr;  // the read end of the pipe, if any
};

BackgroundRun::BackgroundRun(const std::vector<std::string>& command, BackgroundOutput output)
    : process(std::make_unique<Process>()) {
    if (output == BackgroundOutput::heldPipe) {
        throw std::logic_error("a pipe held full before the start is POSIX-only");
    }
    SECURITY_ATTRIBUTES inherited{};
    inherited.nLength = sizeof(inherited);
    inherited.bInheritHandle = TRUE;
    const HANDLE null =
        CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherited, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (null == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot open NUL");
    }
    const bool outputIntoPipe = output == BackgroundOutput::pipe;
    HANDLE writeEnd = null;
    if (outputIntoPipe) {
        HANDLE readEnd = nullptr;
        if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0)) {
            CloseHandle(null);
            throw std::runtime_error("pipe failed");
        }
        // CreatePipe made both ends inheritable. A child holding the read end too would keep the
        // pipe open after this side closed it, so its writes would not fail.
        SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
        process->output = readEnd;
    }
    // The destructor does not run for a constructor that throws, so the handles opened so far are
    // closed here. `command` must hold at least the program, since `front` and `begin() + 1` need
    // it.
    try {
        process->handle = startProcess(command.front(),
                                       std::vector<std::string>(command.begin() + 1, command.end()),
                                       "", null, writeEnd, null);
    } catch (...) {
        if (outputIntoPipe) {
            CloseHandle(writeEnd);
            CloseHandle(process->output);
        }
        CloseHandle(null);
        throw;
    }
    if (outputIntoPipe) {
        // While this copy of the write end is open, `readOutput` would never see the end of the
        // pipe and would block after the last byte.
        CloseHandle(writeEnd);
    }
    CloseHandle(null);
}

BackgroundRun::~BackgroundRun() {
    if (running()) {
        TerminateProcess(process->handle, 1);
        wait();
    }
    CloseHandle(process->handle);
    if (process->output != nullptr) {
        CloseHandle(process->output);
    }
}

// Peeking leaves the bytes in the pipe for `readOutput`. The result is false once the process has
// ended, whatever is still unread, and without a pipe it is false in every case.
bool BackgroundRun::waitForUnreadOutput(std::size_t bytes, std::chrono::seconds longest) {
    const auto deadline = std::chrono::steady_clock::now() + longest;
    while (std::chrono::steady_clock::now() < deadline && running()) {
        DWORD unread = 0;
        if (process->output != nullptr &&
            PeekNamedPipe(process->output, nullptr, 0, nullptr, &unread, nullptr) &&
            unread >= bytes) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

std::string BackgroundRun::readOutput() {
    std::string text;
    char block[65536];
    DWORD count = 0;
    while (process->output != nullptr &&
           ReadFile(process->output, block, sizeof block, &count, nullptr) && count > 0) {
        text.append(block, count);
    }
    return text;
}

int BackgroundRun::wait() {
    if (!ended) {
        // A program that never ends (a spinning loop) is ended after five minutes.
        if (WaitForSingleObject(process->handle, 5 * 60 * 1000) != WAIT_OBJECT_0) {
            TerminateProcess(process->handle, 128 + 9);
            // TerminateProcess only begins the ending, so the exit status is asked for after a
            // second wait. The code 128 + 9 = 137 is what a POSIX shell shows for a killed
            // program.
            WaitForSingleObject(process->handle, 10 * 1000);
        }
        ended = true;
        status = exitStatusOf(process->handle);
    }
    return status;
}

bool BackgroundRun::running() {
    if (!ended && WaitForSingleObject(process->handle, 0) == WAIT_OBJECT_0) {
        ended = true;
        status = exitStatusOf(process->handle);
    }
    return !ended;
}

int BackgroundRun::pid() const {
    return static_cast<int>(GetProcessId(process->handle));
}
