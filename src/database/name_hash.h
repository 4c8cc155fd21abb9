// A short, stable stand-in for a long name: 16 hexadecimal digits of its 64-bit FNV-1a hash.
//
// The same name gives the same digits in every run and on every system, so that names built
// from it (a short temporary file name, the name of a lock) can be found again by a later run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline std::string nameHash(std::string_view name) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char character : name) {
        hash ^= static_cast<unsigned char>(character);
        hash *= 1099511628211ull;
    }
    static const char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = digits[hash & 0xF];
        hash >>= 4;
    }
    return text;
}
