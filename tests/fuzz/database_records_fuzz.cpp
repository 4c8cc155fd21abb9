// Fuzz target: the turn records of the database, read and written back in memory.
//
// The input is the part of a database file behind its 15-byte magic. Reading ends where no
// record begins or stops with "invalid file format"; either way every record read before that
// point is complete, and writing them back must give the input byte for byte up to the end of
// the last of them, except that a negative record length comes back as 0. Reading the
// rewritten bytes again must give the same records.
#include <cstddef>
#include <cstdint>

#include "base/little_endian.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const CatchFail catchFail;

    RecordsRead parsed = readRecords(data, size);
    FUZZ_CHECK(!parsed.failure || *parsed.failure == "invalid file format");
    FUZZ_CHECK(parsed.end <= size);

    Bytes expected(data, data + parsed.end);
    for (const std::size_t start : parsed.starts) {
        if (loadS32(expected.data() + start + 4) < 0) {
            storeU32(expected.data() + start + 4, 0);
        }
    }
    const Bytes rewritten = writeRecords(parsed.records);
    FUZZ_CHECK(rewritten == expected);

    RecordsRead again = readRecords(rewritten.data(), rewritten.size());
    FUZZ_CHECK(!again.failure);
    FUZZ_CHECK(again.end == rewritten.size());
    FUZZ_CHECK(again.records.size() == parsed.records.size());
    FUZZ_CHECK(writeRecords(again.records) == rewritten);
    return 0;
}
