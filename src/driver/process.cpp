#include "driver/process.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>

#include "base/console.h"
#include "platform/file_identity.h"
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
    useRawOutput();
    // A file size limit then makes the write fail, which is reported, instead of killing us;
    // standard output into a pipe whose reader has gone is a failed write, which saving checks.
    ignoreFailedWriteSignals();
    return true;
}

void refuseInputsThatAreOutput(const std::vector<std::string>& inputs) {
    const std::optional<FileIdentity> output = standardStreamFile(1);
    const std::optional<FileIdentity> errors = standardStreamFile(2);
    if (!output && !errors) {
        return;
    }
    const std::string* refused = nullptr;
    bool outputIsInput = false;
    bool errorsIsInput = false;
    for (const std::string& name : inputs) {
        const std::optional<FileIdentity> input = namedFile(name);
        if (!input) {
            continue;
        }
        const bool isOutput = output && input->sameFile(*output);
        const bool isErrors = errors && input->sameFile(*errors);
        if ((isOutput || isErrors) && refused == nullptr) {
            refused = &name;
        }
        outputIsInput = outputIsInput || isOutput;
        errorsIsInput = errorsIsInput || isErrors;
    }
    if (refused == nullptr) {
        return;
    }
    const std::string message =
        "zem10k: " + *refused + " is also the output of this run; nothing was read or written\n";
    if (!outputIsInput) {
        std::fputs(message.c_str(), stdout);
        std::fflush(stdout);
    } else if (!errorsIsInput) {
        std::fputs(message.c_str(), stderr);
        std::fflush(stderr);
    }
    std::exit(1);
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
