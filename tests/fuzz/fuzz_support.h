// What every fuzz target shares: a check that ends the process so that the fuzzer keeps the
// input, a scratch directory for the files a target reads, and the bytes of one chunk as
// written. A target holds a CatchFail (support/fail_capture.h)
// for each input, so that the error exit throws FailCalled instead of ending the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/turn_record.h"
#include "support/fail_capture.h"
#include "support/scratch_directory.h"
#include "support/turn_records.h"

// Prints what went wrong on standard error and aborts, which the fuzzer reports as a finding.
[[noreturn]] void fuzzCheckFailed(const char* condition, const char* file, int line);

#define FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : fuzzCheckFailed(#condition, __FILE__, __LINE__))

// One scratch directory per process, removed when the process ends normally.
const ScratchDirectory& fuzzScratch();

// The bytes that writing one chunk produces: tag, size, count, payload.
Bytes chunkImage(const Chunk& chunk);
