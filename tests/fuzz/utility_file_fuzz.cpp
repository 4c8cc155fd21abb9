// Fuzz target: the utility file reader, on a file whose bytes are the input, and on a file of
// about 200 KiB that repeats the input.
//
// Beside the reader runs a plain model of the file's framing: headers of type and payload
// size, the next record at payload start + size, type 0 read as 18 bytes (cut short is
// "read error\n"), type 13 as up to 18 bytes that end the records when short. The reader must
// agree with it on the error, on every stored minefield and on the current time stamp.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>

#include "base/program_state.h"
#include "fuzz/fuzz_support.h"
#include "platform/platform.h"
#include "support/in_process.h"
#include "utility/utility_file.h"

namespace {

using RecordBytes = std::array<std::uint8_t, 18>;

struct UtilityModel {
    std::map<int, RecordBytes> minefields;  // by signed id, high ids only
    Timestamp timestamp{};
    bool readError = false;
};

int signed16(const std::uint8_t* bytes) {
    const int value = bytes[0] | (bytes[1] << 8);
    return value >= 0x8000 ? value - 0x10000 : value;
}

long long signed32(const std::uint8_t* bytes) {
    const long long value = static_cast<long long>(bytes[0]) | (bytes[1] << 8) | (bytes[2] << 16) |
                            (static_cast<long long>(bytes[3]) << 24);
    return value >= 0x80000000LL ? value - 0x100000000LL : value;
}

UtilityModel modelOf(const std::uint8_t* data, std::size_t size) {
    UtilityModel model;
    std::size_t position = 0;
    while (position <= size && size - position >= 4) {
        const unsigned type = data[position] | (data[position + 1] << 8);
        const std::size_t payloadSize = data[position + 2] | (data[position + 3] << 8);
        const std::size_t payload = position + 4;
        const std::size_t available = size - payload;
        if (type == 0) {
            if (available < 18) {
                model.readError = true;
                break;
            }
            RecordBytes record;
            std::copy_n(data + payload, 18, record.begin());
            if (signed16(record.data()) > 500) {
                model.minefields[signed16(record.data())] = record;
            }
        } else if (type == 13) {
            const std::size_t got = std::min<std::size_t>(18, available);
            std::copy_n(data + payload, got, model.timestamp.begin());
            if (got < 18) {
                break;
            }
        }
        position = payload + payloadSize;
    }
    return model;
}

// Loads the file with these bytes and holds the result against the model.
void checkUtilityFile(const Bytes& file) {
    resetProgramState();
    const ScratchDirectory& scratch = fuzzScratch();
    scratch.write("util3.dat", file);
    gameDirectory = scratch.withSlash();
    playerId = "3";

    bool readError = false;
    try {
        loadUtilityFile(systemInputFiles());
    } catch (const FailCalled& failure) {
        FUZZ_CHECK(failure.message == "read error\n");
        readError = true;
    }

    const UtilityModel model = modelOf(file.data(), file.size());
    FUZZ_CHECK(readError == model.readError);
    if (readError) {
        return;
    }
    FUZZ_CHECK(currentTimestamp == model.timestamp);
    FUZZ_CHECK(minefieldTable.size() == model.minefields.size());
    auto expected = model.minefields.begin();
    minefieldTable.forEachInIdOrder([&](const MinefieldRecord& stored) {
        FUZZ_CHECK(expected != model.minefields.end());
        const std::uint8_t* bytes = expected->second.data();
        FUZZ_CHECK(stored.id == expected->first);
        FUZZ_CHECK(stored.x == signed16(bytes + 2));
        FUZZ_CHECK(stored.y == signed16(bytes + 4));
        FUZZ_CHECK(stored.owner == signed16(bytes + 6));
        FUZZ_CHECK(stored.units == signed32(bytes + 8));
        FUZZ_CHECK(std::equal(stored.rest.begin(), stored.rest.end(), bytes + 12));
        ++expected;
    });
}

// Bigger than the blocks that a reader takes from the file at a time, so that records and
// skips cross their borders.
constexpr std::size_t largeFileSize = 200 * 1024;

}  // namespace

// The input as the file, then the input repeated to a file of about 200 KiB.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const CatchFail catchFail;
    const Bytes file(data, data + size);
    checkUtilityFile(file);
    if (size > 0 && size < largeFileSize) {
        Bytes large;
        large.reserve(largeFileSize + size);
        while (large.size() < largeFileSize) {
            large.insert(large.end(), file.begin(), file.end());
        }
        checkUtilityFile(large);
    }
    return 0;
}
