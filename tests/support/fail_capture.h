// Catching the error exit in-process, for the tests and the fuzz targets alike.
//
// While a CatchFail lives, `fail` still prints its error line but then throws FailCalled with
// the message instead of ending the process. CatchFails may nest: the end of the outermost
// restores the plain exit.
#pragma once

#include <string>

#include "base/console.h"

struct FailCalled {
    std::string message;
};

class CatchFail {
  public:
    CatchFail() {
        if (depth()++ == 0) {
            setFailStop([](const std::string& message) { throw FailCalled{message}; });
        }
    }
    ~CatchFail() {
        if (--depth() == 0) {
            setFailStop(nullptr);
        }
    }
    CatchFail(const CatchFail&) = delete;
    CatchFail& operator=(const CatchFail&) = delete;

  private:
    static int& depth() {
        static int live = 0;
        return live;
    }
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
