#include "utility/minefield_table.h"

#include <algorithm>
#include <limits>

#include "base/little_endian.h"

namespace {

// Slots for every id above highestLowId up to the largest signed 16-bit id.
constexpr std::size_t largestSlotCount = std::numeric_limits<std::int16_t>::max() - highestLowId;

}  // namespace

MinefieldRecord decodeMinefieldRecord(const std::uint8_t* bytes) {
    MinefieldRecord record;
    record.id = loadS16(bytes);
    record.x = loadS16(bytes + 2);
    record.y = loadS16(bytes + 4);
    record.owner = loadS16(bytes + 6);
    record.units = loadS32(bytes + 8);
    std::copy_n(bytes + 12, record.rest.size(), record.rest.begin());
    return record;
}

void MinefieldTable::store(const MinefieldRecord& record) {
    const auto slot = static_cast<std::size_t>(record.id - highestLowId - 1);
    if (slot >= slots.size()) {
        // Room for every id at once, so that the slots are never moved, and the part in use
        // at least doubled, so that ascending ids do not add one slot at a time. Empty slots
        // behind the highest id do no harm.
        slots.reserve(largestSlotCount);
        slots.resize(std::max(slot + 1, std::min(2 * slots.size(), largestSlotCount)));
    }
    if (slots[slot].id == 0) {
        ++entries;
    }
    slots[slot] = record;
}

void MinefieldTable::clear() {
    slots.clear();
    entries = 0;
}
