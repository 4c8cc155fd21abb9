// Turn records of a byte string read with readTurnRecord, one after the other as the database
// loader reads them, and written back with writeTurnRecord, all in memory.
//
// Reading catches the error exit (see fail_capture.h), so a record that does not add up ends
// the reading with its message instead of the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/turn_record.h"
#include "support/bytes.h"  // Bytes

struct RecordsRead {
    std::vector<TurnRecord> records;
    std::vector<std::size_t> starts;     // offset of each record
    std::size_t end = 0;                 // offset behind the last complete record
    std::uint64_t position = 0;          // where the reading stopped
    std::optional<std::string> failure;  // the message if it stopped through `fail`
};

RecordsRead readRecords(const std::uint8_t* bytes, std::size_t size);

// The records written back one after the other; refreshes every Chunk::size.
Bytes writeRecords(std::vector<TurnRecord>& records);
