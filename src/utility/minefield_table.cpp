#include "utility/minefield_table.h"

void MinefieldTable::store(const MinefieldRecord& record) {
    const auto slot = static_cast<std::size_t>(record.id - lowestId);
    if (slot >= slots.size()) {
        slots.resize(slot + 1);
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
