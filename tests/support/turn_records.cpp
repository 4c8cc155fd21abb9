/*
 * Reads turn records from memory until none is left or the error exit is thrown as FailCalled, and
 * writes records back into one byte string.
 */
#include "support/turn_records.h"

#include "support/fail_capture.h"
#include "support/memory_input_stream.h"
#include "support/memory_output_stream.h"

RecordsRead readRecords(const std::uint8_t* bytes, std::size_t size) {
    RecordsRead read;
    MemoryInputStream in(bytes, size);
    const CatchFail catchFail;
    try {
        for (;;) {
            const auto start = static_cast<std::size_t>(in.position());
            std::optional<TurnRecord> record = readTurnRecord(in);
            if (!record) {
                break;
            }
            // Reached only for a complete record, so records and starts stay parallel, and after a
            // failure end still marks the last good record.
            read.records.push_back(std::move(*record));
            read.starts.push_back(start);
            read.end = static_cast<std::size_t>(in.position());
        }
    } catch (const FailCalled& failure) {
        read.failure = failure.message;
    }
    read.position = in.position();
    return read;
}

Bytes writeRecords(std::vector<TurnRecord>& records) {
    MemoryOutputStream out;
    for (TurnRecord& record : records) {
        writeTurnRecord(record, out);
    }
    return out.bytes();
}
