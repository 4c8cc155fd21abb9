/*
 * Appends fields to one growing byte vector, lowest byte first, and can overwrite a 32-bit field
 * once its value is known.
 */
#include "generator/byte_sink.h"

#include "base/little_endian.h"

void ByteSink::u16(std::uint32_t value) {
    std::uint8_t field[2];
    storeU16(field, value);
    out.insert(out.end(), field, field + sizeof field);
}

void ByteSink::u32(std::uint32_t value) {
    std::uint8_t field[4];
    storeU32(field, value);
    out.insert(out.end(), field, field + sizeof field);
}

void ByteSink::text(std::string_view characters) {
    out.insert(out.end(), characters.begin(), characters.end());
}

void ByteSink::bytes(const std::vector<std::uint8_t>& more) {
    out.insert(out.end(), more.begin(), more.end());
}

// The four bytes must have been written before: this neither grows the vector nor checks the
// offset.
void ByteSink::patchU32(std::size_t offset, std::uint32_t value) {
    storeU32(out.data() + offset, value);
}
