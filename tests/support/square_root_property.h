// The integer square root by its definition, for tests and fuzz targets to check the roots in
// markers without computing them the way the tool does.
//
// The root of a value n above 0 is the r with r * r <= n < (r + 1) * (r + 1); the root of 0 or
// of a negative value is 0. The squares are taken in 64 bits, where no 16-bit r overflows.
#pragma once

#include <cstdint>

constexpr bool isIntegerSquareRootOf(std::int64_t root, std::int32_t value) {
    if (value <= 0) {
        return root == 0;
    }
    return root >= 0 && root * root <= value && value < (root + 1) * (root + 1);
}
