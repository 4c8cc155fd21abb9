// MinefieldTable: the minefields with a high id, ordered by id, one record per id.
//
// Ids are signed 16-bit numbers and only those above 500 are kept, so the table is a dense
// array of slots for the ids 501 to 32767, grown to the highest id stored so far inside room
// reserved for them all: storing is constant time, a later record of an id replaces the
// earlier one, and walking the slots visits the ids in ascending order. Empty slots hold id 0,
// which no stored record has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "utility/minefield_record.h"

class MinefieldTable {
  public:
    // `record.id` must be above highestLowId.
    void store(const MinefieldRecord& record);
    std::size_t size() const { return entries; }
    void clear();

    template <typename Visit>
    void forEachInIdOrder(Visit visit) const {
        for (const MinefieldRecord& slot : slots) {
            if (slot.id != 0) {
                visit(slot);
            }
        }
    }

  private:
    std::vector<MinefieldRecord> slots;  // slot i holds id highestLowId + 1 + i
    std::size_t entries = 0;
};
