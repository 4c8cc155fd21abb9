// Building file bytes little-endian, field by field.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

class ByteSink {
  public:
    void u8(std::uint8_t value) { out.push_back(value); }
    void u16(std::uint32_t value);
    void u32(std::uint32_t value);
    void text(std::string_view characters);
    void bytes(const std::vector<std::uint8_t>& more);
    // Overwrites four bytes written earlier, at `offset` from the start.
    void patchU32(std::size_t offset, std::uint32_t value);

    std::size_t size() const { return out.size(); }
    const std::vector<std::uint8_t>& result() const { return out; }
    void clear() { out.clear(); }

  private:
    std::vector<std::uint8_t> out;
};
