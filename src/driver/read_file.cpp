#include "driver/read_file.h"

#include <fstream>

std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    if (!file.is_open()) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    constexpr std::size_t blockSize = 64 * 1024;
    while (file) {
        const std::size_t used = bytes.size();
        bytes.resize(used + blockSize);
        file.read(reinterpret_cast<char*>(bytes.data() + used), blockSize);
        bytes.resize(used + static_cast<std::size_t>(file.gcount()));
    }
    return bytes;
}
