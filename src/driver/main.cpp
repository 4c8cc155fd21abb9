// zem10k: stores one coloured marker per high-id minefield of the current turn into the
// player's ZEM turn database.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "driver/console.h"
#include "driver/exception_exit.h"
#include "driver/run_sequence.h"
#include "driver/standard_streams.h"

int main(int argc, char** argv) {
    // First of all, so that no file opened below can take the number of a closed stream.
    if (!openClosedStandardStreams()) {
        std::fputs(
            "zem10k: internal error: a closed standard stream cannot be opened on the "
            "null device\n",
            stderr);
        return exceptionExitStatus;
    }
#ifdef _WIN32
    // Output is raw bytes on every system: no carriage return slipped in before a line feed.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
#ifdef SIGXFSZ
    // A file size limit then makes the write fail, which is reported, instead of killing us.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
#ifdef SIGPIPE
    // Standard output into a pipe whose reader has gone is a failed write, which saving checks.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    try {
        const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
        const int status = runZem10k(arguments);
        flushOutput();
        return status;
    } catch (...) {
        return reportException();
    }
}
