/*
 * Decodes one minefield from fixed offsets in its encoded bytes; the caller must have all 18 of
 * them ready at the pointer.
 */
#include "utility/minefield_record.h"

#include <algorithm>

#include "database/little_endian.h"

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
