#include "support/memory_run.h"

#include "database/database_lock.h"
#include "driver/run_sequence.h"
#include "support/fail_capture.h"
#include "support/in_process.h"
#include "support/output_capture.h"

MemoryRun runInMemory(MemoryFileSystem& files, const std::vector<std::string>& arguments) {
    resetProgramState();
    MemoryRun run;
    run.output = standardOutputOf(
        [&] { run.failure = failureOf([&] { runZem10k(arguments, files.platform()); }); });
    releaseHeldSignals();  // held by a successful save
    forgetOpenedDatabase(files);
    resetProgramState();
    return run;
}

void forgetOpenedDatabase(MemoryFileSystem& files) {
    // A new opening of no file at all drops what the last one kept.
    openLockedDatabase(files, files, "");
}
