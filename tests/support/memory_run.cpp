/*
 * Fills the result with one nested call: the failure is stored by reference from inside the action
 * whose standard output is being captured.
 */
#include "support/memory_run.h"

#include "driver/run_sequence.h"
#include "support/fail_capture.h"
#include "support/in_process.h"
#include "support/output_capture.h"

MemoryRun runInMemory(const Platform& platform, const std::vector<std::string>& arguments) {
    resetProgramState();
    MemoryRun run;
    run.output =
        standardOutputOf([&] { run.failure = failureOf([&] { runZem10k(arguments, platform); }); });
    forgetOpenedDatabase(platform);
    resetProgramState();
    return run;
}
