#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include "database/input_stream.h"
#include "database/little_endian.h"
#include "support/memory_output_stream.h"

void fuzzCheckFailed(const char* condition, const char* file, int line) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::abort();
}

const ScratchDirectory& fuzzScratch() {
    static const ScratchDirectory scratch;
    return scratch;
}

ParsedRecords parseRecords(const std::uint8_t* bytes, std::size_t size) {
    ParsedRecords parsed;
    MemoryInputStream in(bytes, size);
    try {
        for (;;) {
            const auto start = static_cast<std::size_t>(in.position());
            std::optional<TurnRecord> record = readTurnRecord(in);
            if (!record) {
                break;
            }
            parsed.records.push_back(std::move(*record));
            parsed.starts.push_back(start);
            parsed.end = static_cast<std::size_t>(in.position());
        }
    } catch (const FailCalled& failure) {
        parsed.failure = failure.message;
    }
    return parsed;
}

Bytes writeRecords(std::vector<TurnRecord>& records) {
    MemoryOutputStream out;
    for (TurnRecord& record : records) {
        writeTurnRecord(record, out);
    }
    return out.bytes();
}

Bytes chunkImage(const Chunk& chunk) {
    Bytes image(chunk.tag.begin(), chunk.tag.end());
    image.resize(10);
    storeU32(image.data() + 4, chunk.payload.size());
    storeU16(image.data() + 8, static_cast<std::uint16_t>(chunk.count));
    image.insert(image.end(), chunk.payload.data(), chunk.payload.data() + chunk.payload.size());
    return image;
}
