// Running the built tool under strace, the tracer that the robustness tests use to make calls
// fail, to stretch the moments between calls, and to see the calls in their order (POSIX
// systems with strace installed). A test that needs strace asks `whyStraceCannotTrace` first
// and skips with its answer when it is not empty: strace may be missing, or a container may
// forbid tracing.
#pragma once

#ifndef _WIN32

#include <string>

// The path of strace on PATH; empty when there is none.
std::string straceProgram();

// Why strace cannot trace the tool and inject into its calls here; empty when it can.
std::string whyStraceCannotTrace(const std::string& strace);

// The environment entry that turns LeakSanitizer off, which cannot work under a tracer and
// would fail the run at its end; the rest of the sanitizers' options are kept.
std::string noLeakCheck();

#endif
