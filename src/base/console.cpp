/*
 * Sends messages through C stdio and keeps one failure flag, which no function here clears, so a
 * later good write cannot hide an earlier loss.
 */
#include "base/console.h"

#include <cstdio>
#include <cstdlib>

namespace {
bool outputFailed = false;
FailStop installedStop = nullptr;
}  // namespace

void print(std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
        outputFailed = true;
    }
}

void flushOutput() {
    if (std::fflush(stdout) != 0) {
        outputFailed = true;
    }
}

bool outputWritten() {
    flushOutput();
    return !outputFailed && std::ferror(stdout) == 0;
}

void setFailStop(FailStop stop) {
    installedStop = stop;
}

void fail(const std::string& message) {
    print("ERROR: ");
    print(message);
    print("\n");
    // Flushed before the stop runs, because a stop that throws never reaches std::exit, which
    // would flush.
    flushOutput();
    if (installedStop != nullptr) {
        installedStop(message);
    }
    std::exit(1);
}
