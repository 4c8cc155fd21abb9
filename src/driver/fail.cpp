/*
 * Prints the error line, then lets an installed stop throw before the process exits with status 1.
 */
#include "driver/fail.h"

#include <cstdlib>

#include "driver/console.h"

namespace {
FailStop installedStop = nullptr;
}

void setFailStop(FailStop stop) {
    installedStop = stop;
}

void fail(const std::string& message) {
    print("ERROR: ");
    print(message);
    print("\n");
    flushOutput();
    if (installedStop != nullptr) {
        installedStop(message);
    }
    std::exit(1);
}
