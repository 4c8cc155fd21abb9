// Bytes: the content of a file, or of a part of one, as the tests build and compare it.
#pragma once

#include <cstdint>
#include <vector>

using Bytes = std::vector<std::uint8_t>;
