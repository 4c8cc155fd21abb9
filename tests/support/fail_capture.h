// Catching the error exit in-process.
//
// While a CatchFail lives, `fail` still prints its error line but then throws FailCalled with
// the message instead of ending the test program.
#pragma once

#include <string>

#include "driver/fail.h"

struct FailCalled {
    std::string message;
};

class CatchFail {
  public:
    CatchFail() {
        setFailStop([](const std::string& message) { throw FailCalled{message}; });
    }
    ~CatchFail() { setFailStop(nullptr); }
    CatchFail(const CatchFail&) = delete;
    CatchFail& operator=(const CatchFail&) = delete;
};

// Runs `action` and returns the message it failed with; "" when it did not fail.
template <typename Action>
std::string failureOf(Action action) {
    CatchFail catcher;
    try {
        action();
    } catch (const FailCalled& failure) {
        return failure.message;
    }
    return "";
}
