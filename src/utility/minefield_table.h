// The minefields of the utility file: MinefieldRecord, one minefield as read, and
// MinefieldTable, the minefields with a high id, ordered by id, one record per id.
//
// A MinefieldRecord is the first 18 bytes of a type 0 record's payload, little-endian:
//
//   offset  size  field
//        0     2  id, signed
//        2     2  x, signed
//        4     2  y, signed
//        6     2  owner, signed: the owning race
//        8     4  units, signed
//       12     6  not interpreted
//
// Markers are made only for the minefields whose id is above highestLowId; the others are
// counted and dropped when the utility file is read.
//
// Ids are signed 16-bit numbers and only those above 500 are kept, so the table is a dense
// array of slots for the ids 501 to 32767, grown to the highest id stored so far inside room
// reserved for them all: storing is constant time, a later record of an id replaces the
// earlier one, and walking the slots visits the ids in ascending order. Empty slots hold id 0,
// which no stored record has.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr std::int16_t highestLowId = 500;

struct MinefieldRecord {
    static constexpr std::size_t encodedSize = 18;

    std::int16_t id = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t owner = 0;
    std::int32_t units = 0;
    std::array<std::uint8_t, 6> rest{};
};

// The record in the `MinefieldRecord::encodedSize` bytes from `bytes` on.
MinefieldRecord decodeMinefieldRecord(const std::uint8_t* bytes);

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
