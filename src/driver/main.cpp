// zem10k: stores one coloured marker per high-id minefield of the current turn into the
// player's ZEM turn database.
#include <cstdio>
#include <string>
#include <vector>

#include "base/console.h"
#include "driver/process.h"
#include "driver/run_sequence.h"
#include "platform/this_process.h"

int main(int argc, char** argv) {
    if (!prepareProcess()) {
        std::fputs(
            "zem10k: internal error: a closed standard stream cannot be opened on the "
            "null device\n",
            stderr);
        return exceptionExitStatus;
    }
    try {
        const std::vector<std::string> arguments = programArguments(argc, argv);
        const int status = runZem10k(arguments);
        flushOutput();
        return status;
    } catch (...) {
        return reportException();
    }
}
