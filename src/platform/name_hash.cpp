/*
 * Folds a name's bytes into a 64-bit hash, written as fixed-width hexadecimal.
 */
#include "platform/name_hash.h"

#include <cstdint>

std::string nameHash(std::string_view name) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char character : name) {
        // Where char is signed, a byte above 0x7F would otherwise be sign-extended and change the
        // digits.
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
