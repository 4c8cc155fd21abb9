#include "generator/random.h"

std::uint32_t Random::between(std::uint32_t low, std::uint32_t high) {
    const std::uint64_t range = std::uint64_t{high} - low + 1;
    constexpr std::uint64_t outcomes = std::uint64_t{1} << 32;
    if (range == outcomes) {
        return next32();
    }
    // Draws that fall into the incomplete last block of `range` values are thrown away, so that
    // every value in the range is equally likely.
    const std::uint64_t usable = outcomes - outcomes % range;
    std::uint64_t drawn = next32();
    while (drawn >= usable) {
        drawn = next32();
    }
    return low + static_cast<std::uint32_t>(drawn % range);
}
