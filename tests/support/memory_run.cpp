#include "support/memory_run.h"

#include <gtest/gtest.h>

#include "driver/run_sequence.h"
#include "support/fail_capture.h"
#include "support/in_process.h"

MemoryRun runInMemory(const Platform& platform, const std::vector<std::string>& arguments) {
    resetProgramState();
    MemoryRun run;
    testing::internal::CaptureStdout();
    run.failure = failureOf([&] { runZem10k(arguments, platform); });
    run.output = testing::internal::GetCapturedStdout();
    forgetOpenedDatabase(platform);
    resetProgramState();
    return run;
}
