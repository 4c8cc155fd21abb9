/*
 * Prints the usage text and ends the process, so callers need no return path.
 */
#include "driver/usage.h"

#include <cstdlib>

#include "driver/console.h"

void printUsage() {
    print(
        "ZEM10K -- ZEM with 10000 Minefields -- 2026 by the ZEM10K developers\n"
        "\n"
        "Usage: ZEM10K <player> <dir>\n"
        "\n"
        "Preconditions: turn must be unpacked, ZEM must have seen it\n"
        "i.e., before this program, do\n"
        "\trolvex <params>\t\t;; let me plug just once ;)\n"
        "\tzem <params> /b\n");
    // Flushed first, so the text is out before the exit.
    flushOutput();
    std::exit(1);
}
