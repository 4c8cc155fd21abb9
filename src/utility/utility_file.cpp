#include "utility/utility_file.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "database/input_stream.h"
#include "database/little_endian.h"
#include "driver/console.h"
#include "driver/fail.h"
#include "driver/program_state.h"
#include "driver/read_file.h"

MinefieldTable minefieldTable;
Timestamp currentTimestamp{};

namespace {

constexpr std::uint16_t minefieldType = 0;
constexpr std::uint16_t timestampType = 13;
constexpr std::int16_t highestLowId = 500;

}  // namespace

void loadUtilityFile() {
    const std::string name = gameDirectory + "util" + playerId + ".dat";
    const std::optional<std::vector<std::uint8_t>> bytes = readWholeFile(name);
    if (!bytes) {
        fail("can't open " + name);
    }
    print("Loading " + name + "...\n");

    MemoryInputStream in(*bytes);
    std::uint64_t minefieldRecords = 0;
    std::uint64_t highIdRecords = 0;
    for (;;) {
        std::uint8_t header[4];
        if (in.read(header, sizeof header) < sizeof header) {
            break;
        }
        const std::uint16_t type = loadU16(header);
        const std::uint16_t payloadSize = loadU16(header + 2);
        const std::uint64_t payloadStart = in.position();

        std::uint8_t payload[MinefieldRecord::encodedSize];
        if (type == minefieldType) {
            if (in.read(payload, sizeof payload) < sizeof payload) {
                fail("read error\n");
            }
            ++minefieldRecords;
            const MinefieldRecord record = decodeMinefieldRecord(payload);
            if (record.id > highestLowId) {
                minefieldTable.store(record);
                ++highIdRecords;
            }
        } else if (type == timestampType) {
            const std::size_t got = in.read(payload, currentTimestamp.size());
            std::copy_n(payload, got, currentTimestamp.begin());
        }
        in.seek(payloadStart + payloadSize);
    }
    print("\t" + std::to_string(minefieldRecords) + " minefield records, " +
          std::to_string(highIdRecords) + " high id, thereof " +
          std::to_string(minefieldTable.size()) + " unique\n");
}
