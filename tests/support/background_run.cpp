#include "support/background_run.h"

#ifndef _WIN32

#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>
#include <thread>

extern char** environ;

BackgroundRun::BackgroundRun(const std::vector<std::string>& command, bool outputIntoPipe) {
    std::vector<std::string> strings = command;
    std::vector<char*> argv;
    for (std::string& argument : strings) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    int pipeEnds[2] = {-1, -1};
    if (outputIntoPipe && ::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outputIntoPipe) {
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int error = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (outputIntoPipe) {
        ::close(pipeEnds[1]);
        output = pipeEnds[0];
    }
    if (error != 0) {
        if (output >= 0) {
            ::close(output);
        }
        throw std::runtime_error("cannot start " + command.front());
    }
}

BackgroundRun::~BackgroundRun() {
    if (running()) {
        ::kill(child, SIGKILL);
        ::kill(child, SIGCONT);
        wait();
    }
    if (output >= 0) {
        ::close(output);
    }
}

bool BackgroundRun::waitForUnreadOutput(std::size_t bytes, std::chrono::seconds longest) {
    const auto deadline = std::chrono::steady_clock::now() + longest;
    while (std::chrono::steady_clock::now() < deadline && running()) {
        int unread = 0;
        if (output >= 0 && ::ioctl(output, FIONREAD, &unread) == 0 &&
            static_cast<std::size_t>(unread) >= bytes) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

std::string BackgroundRun::readOutput() {
    std::string text;
    char block[65536];
    for (;;) {
        const ssize_t count = output >= 0 ? ::read(output, block, sizeof block) : 0;
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return text;
        }
        text.append(block, static_cast<std::size_t>(count));
    }
}

int BackgroundRun::wait() {
    if (!ended) {
        int raw = 0;
        while (waitpid(child, &raw, 0) < 0) {
        }
        ended = true;
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
    return status;
}

bool BackgroundRun::running() {
    if (ended) {
        return false;
    }
    int raw = 0;
    if (waitpid(child, &raw, WNOHANG) == child) {
        ended = true;
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
    return !ended;
}

#endif
