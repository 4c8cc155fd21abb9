#include "utility/utility_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "database/input_stream.h"
#include "database/little_endian.h"
#include "driver/console.h"
#include "driver/program_state.h"

MinefieldTable minefieldTable;
Timestamp currentTimestamp{};

namespace {

// The file, read front to back through one window of bytes that is refilled where the records
// have got to, so that a large file takes neither memory nor page faults in proportion to its
// size. Positions are absolute; a position behind the end of the file has no bytes.
class RecordWindow {
  public:
    explicit RecordWindow(FileInputStream& fileStream) : file(fileStream) {}

    // Points `bytes` at the `count` bytes from `position` on, or at as many of them as the file
    // holds, and returns how many that is.
    std::size_t fetch(std::uint64_t position, std::size_t count, const std::uint8_t*& bytes) {
        if (position < start || position - start + count > filled) {
            refill(position);
        }
        const std::uint64_t offset = position - start;
        bytes = window.data() + offset;
        return offset >= filled ? 0 : std::min<std::size_t>(count, filled - offset);
    }

  private:
    void refill(std::uint64_t position) {
        file.clearFailure();
        file.seek(position);
        start = position;
        filled = file.read(window.data(), window.size());
    }

    FileInputStream& file;
    std::array<std::uint8_t, 64 * 1024> window{};
    std::uint64_t start = 0;
    std::size_t filled = 0;
};

}  // namespace

std::string utilityFileName() {
    return gameDirectory + "util" + playerId + ".dat";
}

void loadUtilityFile() {
    const std::string name = utilityFileName();
    FileInputStream file(name, "read error\n");
    if (!file.isOpen()) {
        fail("can't open " + name);
    }
    print("Loading " + name + "...\n");

    // A read that finds fewer bytes than it asks for takes those there are, and no later read
    // succeeds, which ends the records.
    const auto records = std::make_unique<RecordWindow>(file);
    std::uint64_t minefieldRecords = 0;
    std::uint64_t highIdRecords = 0;
    std::uint64_t position = 0;
    for (;;) {
        const std::uint8_t* header = nullptr;
        if (records->fetch(position, utilityRecordHeaderSize, header) < utilityRecordHeaderSize) {
            break;
        }
        const std::uint16_t type = loadU16(header);
        const std::uint16_t payloadSize = loadU16(header + 2);
        const std::uint64_t payloadStart = position + utilityRecordHeaderSize;

        const std::uint8_t* payload = nullptr;
        if (type == minefieldType) {
            if (records->fetch(payloadStart, MinefieldRecord::encodedSize, payload) <
                MinefieldRecord::encodedSize) {
                fail("read error\n");
            }
            ++minefieldRecords;
            const MinefieldRecord record = decodeMinefieldRecord(payload);
            if (record.id > highestLowId) {
                minefieldTable.store(record);
                ++highIdRecords;
            }
        } else if (type == timestampType) {
            const std::size_t got = records->fetch(payloadStart, currentTimestamp.size(), payload);
            std::copy_n(payload, got, currentTimestamp.begin());
            if (got < currentTimestamp.size()) {
                break;
            }
        }
        position = payloadStart + payloadSize;
    }
    print("\t" + std::to_string(minefieldRecords) + " minefield records, " +
          std::to_string(highIdRecords) + " high id, thereof " +
          std::to_string(minefieldTable.size()) + " unique\n");
}
