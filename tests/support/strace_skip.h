// The skip of a test that needs strace (support/strace_run.h) where strace cannot trace.
#pragma once

#ifndef _WIN32

#include <gtest/gtest.h>

#include <string>

#include "support/strace_run.h"

// The path of strace when it can trace the tool and inject into its calls here. Otherwise the
// current test is skipped with the reason, and the path is empty: the caller returns at once.
inline std::string straceOrSkip() {
    const std::string strace = straceProgram();
    const std::string problem = whyStraceCannotTrace(strace);
    if (problem.empty()) {
        return strace;
    }
    [&problem] { GTEST_SKIP() << problem; }();
    return "";
}

#endif
