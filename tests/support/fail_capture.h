// Catching the error exit in-process, for the tests and the fuzz targets alike.
//
// While a CatchFail lives, `fail` still prints its error line but then throws FailCalled with
// the message instead of ending the process. One CatchFail at a time: its end restores the
// plain exit.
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
