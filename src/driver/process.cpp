#include "driver/process.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <stdexcept>

#include "base/console.h"
#include "platform/pending_file.h"
#include "platform/this_process.h"

namespace {

void report(const char* text, const char* detail) noexcept {
    flushOutput();
    std::fputs(text, stderr);
    std::fputs(detail, stderr);
    std::fputs("\n", stderr);
    std::fflush(stderr);
}

}  // namespace

bool prepareProcess() {
    // First of all, so that no file opened later can take the number of a closed stream.
    if (!openClosedStandardStreams()) {
        return false;
    }
    // Before anything else is done, so that whatever ends the process (a signal, on Windows
    // also Ctrl-C, Ctrl-Break or a closed window) ends it the same way from here on.
    installCleanUp();
    useRawOutput();
    // A file size limit then makes the write fail, which is reported, instead of killing us;
    // standard output into a pipe whose reader has gone is a failed write, which saving checks.
    ignoreFailedWriteSignals();
    return true;
}

int reportException() noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        report("zem10k: out of memory", "");
    } catch (const std::length_error&) {
        report("zem10k: out of memory", "");
    } catch (const std::exception& exception) {
        report("zem10k: internal error: ", exception.what());
    } catch (...) {
        report("zem10k: internal error: ", "an exception of unknown type");
    }
    return exceptionExitStatus;
}
