#include "driver/console.h"

#include <cstdio>

void print(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void flushOutput() {
    std::fflush(stdout);
}
