/*
 * Cleans configuration lines and reads numbers from them. Trimming and number parsing share one
 * white-space test, so both skip the same bytes. Lines are changed in place, and nothing is kept
 * between calls.
 */
#include "config/line_text.h"

#include <limits>

bool isWhiteSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

void trimLine(std::string& line) {
    std::size_t begin = 0;
    while (begin < line.size() && isWhiteSpace(line[begin])) {
        ++begin;
    }
    std::size_t end = line.size();
    // `begin` already stands at the end when the line is all white space, so this loop does not
    // run and the result is empty.
    while (end > begin && isWhiteSpace(line[end - 1])) {
        --end;
    }
    line = line.substr(begin, end - begin);
}

void upcaseLine(std::string& line) {
    for (char& c : line) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
}

std::int32_t parseDecimal(std::string_view text) {
    std::size_t next = 0;
    while (next < text.size() && isWhiteSpace(text[next])) {
        ++next;
    }
    bool negative = false;
    if (next < text.size() && (text[next] == '+' || text[next] == '-')) {
        negative = text[next] == '-';
        ++next;
    }
    // The magnitude stops growing just past the widest limit, so it cannot overflow.
    constexpr std::int64_t cap = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    for (; next < text.size() && text[next] >= '0' && text[next] <= '9'; ++next) {
        magnitude = magnitude * 10 + (text[next] - '0');
        if (magnitude > cap) {
            magnitude = cap;
        }
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    // `-99999999999` is held at 2147483648 and negated to the lowest 32-bit value; the same digits
    // without the sign are caught here and give 2147483647.
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(value);
}
