/*
 * Writes through stdio to standard output and keeps a failed write or flush in a flag that is
 * never cleared.
 */
#include "driver/console.h"

#include <cstdio>

namespace {
bool outputFailed = false;
}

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
