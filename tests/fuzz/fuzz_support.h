// What every fuzz target shares: a check that ends the process so that the fuzzer keeps the
// input, a scratch directory for the files a target reads, and the turn records of a byte
// string read and written back in memory. A target holds a CatchFail (support/fail_capture.h)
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

// Prints what went wrong on standard error and aborts, which the fuzzer reports as a finding.
[[noreturn]] void fuzzCheckFailed(const char* condition, const char* file, int line);

#define FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : fuzzCheckFailed(#condition, __FILE__, __LINE__))

// One scratch directory per process, removed when the process ends normally.
const ScratchDirectory& fuzzScratch();

// The turn records at the start of `bytes`, read with readTurnRecord as the database loader
// reads them; only while a CatchFail lives.
struct ParsedRecords {
    std::vector<TurnRecord> records;
    std::vector<std::size_t> starts;     // offset of each record
    std::size_t end = 0;                 // offset behind the last complete record
    std::optional<std::string> failure;  // the message if reading stopped through `fail`
};
ParsedRecords parseRecords(const std::uint8_t* bytes, std::size_t size);

// The records written back with writeTurnRecord, one after the other.
Bytes writeRecords(std::vector<TurnRecord>& records);

// The bytes that writing one chunk produces: tag, size, count, payload.
Bytes chunkImage(const Chunk& chunk);
