// The last word of a run that an exception ends: which line goes to standard error and which
// exit status the process gets, for exhausted memory and for everything else. (No input is
// known that makes the tool throw anything but exhausted memory; this checks the handler that
// the entry point calls for any exception.)
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/process.h"
#include "support/output_capture.h"

namespace {

struct ThrownCase {
    std::string name;
    std::function<void()> thrower;
    std::string errorLine;
};

TEST(ExceptionExit, ReportsEachKindOfExceptionWithStatus3) {
    const std::vector<ThrownCase> cases = {
        {"bad_alloc", [] { throw std::bad_alloc(); }, "zem10k: out of memory\n"},
        {"length_error", [] { throw std::length_error("vector"); }, "zem10k: out of memory\n"},
        {"runtime_error", [] { throw std::runtime_error("the disk caught fire"); },
         "zem10k: internal error: the disk caught fire\n"},
        {"logic_error", [] { throw std::logic_error(""); }, "zem10k: internal error: \n"},
        {"int", [] { throw 7; }, "zem10k: internal error: an exception of unknown type\n"},
    };
    for (const ThrownCase& thrown : cases) {
        int status = 0;
        const std::string errorOutput = standardErrorOf([&] {
            try {
                thrown.thrower();
            } catch (...) {
                status = reportException();
            }
        });
        EXPECT_EQ(status, 3) << thrown.name;
        EXPECT_EQ(errorOutput, thrown.errorLine) << thrown.name;
    }
}

}  // namespace
