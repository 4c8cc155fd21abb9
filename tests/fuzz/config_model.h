// A plain model of the two colour files, for the fuzz targets to hold the loaders against:
// DOS text lines, trimming, upper-casing, decimal numbers, and the profile and race-colour
// line rules, written out step by step from the file formats.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace model {

inline std::vector<std::string> dosLines(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> lines;
    std::string line;
    bool open = false;  // a line has begun since the last line feed
    for (std::size_t i = 0; i < size && data[i] != 0x1A; ++i) {
        if (data[i] == '\n') {
            lines.push_back(line);
            line.clear();
            open = false;
        } else if (data[i] != '\r') {
            line += static_cast<char>(data[i]);
            open = true;
        }
    }
    if (open) {
        lines.push_back(line);
    }
    return lines;
}

inline bool blank(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == 32 || (byte >= 9 && byte <= 13);
}

inline std::string trimmedAndUpcased(std::string line) {
    while (!line.empty() && blank(line.front())) {
        line.erase(line.begin());
    }
    while (!line.empty() && blank(line.back())) {
        line.pop_back();
    }
    for (char& c : line) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        }
    }
    return line;
}

// The number by its digits as text: the significant digits (leading zeros dropped) are
// compared with the limit's as strings, longer meaning larger, and only a text that is no
// larger than the limit is converted, so no arithmetic ever leaves the 32-bit range.
inline std::int32_t decimal(const std::string& text) {
    const std::size_t start = text.find_first_not_of(std::string(" \t\n\v\f\r"));
    std::string rest = start == std::string::npos ? std::string() : text.substr(start);
    const bool negative = rest.rfind('-', 0) == 0;
    if (negative || rest.rfind('+', 0) == 0) {
        rest.erase(0, 1);
    }
    rest = rest.substr(0, rest.find_first_not_of("0123456789"));
    const std::string digits = rest.substr(std::min(rest.find_first_not_of('0'), rest.size()));
    const std::string limit = negative ? "2147483648" : "2147483647";
    if (digits.size() > limit.size() || (digits.size() == limit.size() && digits >= limit)) {
        return negative ? INT32_MIN : INT32_MAX;
    }
    std::int32_t value = 0;  // below the limit: the digits fit with their sign
    for (const char digit : digits) {
        value = value * 10 + (negative ? -(digit - '0') : digit - '0');
    }
    return value;
}

inline void profileLine(const std::string& line, std::map<std::string, std::int32_t>& profiles) {
    if (line.size() < 7 || line.substr(0, 7) != "PROFILE") {
        return;
    }
    std::string rest = line.substr(7);
    while (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t' || rest[0] == '=')) {
        rest.erase(0, 1);
    }
    const std::size_t firstComma = rest.find(',');
    if (firstComma == std::string::npos) {
        return;
    }
    const std::size_t lastComma = rest.rfind(',');
    profiles[rest.substr(0, firstComma)] = decimal(rest.substr(lastComma + 1));
}

inline void raceColorLine(const std::string& line,
                          const std::map<std::string, std::int32_t>& profiles,
                          std::array<std::int32_t, 11>& races) {
    if (line.size() < 9 || line.substr(0, 9) != "RACECOLOR") {
        return;
    }
    const std::int32_t race = decimal(line.substr(9, 2));
    if (race < 1 || race > 11) {
        return;
    }
    std::size_t separator = std::string::npos;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '=') {
            separator = i;
        }
    }
    if (separator == std::string::npos) {
        return;
    }
    const auto profile = profiles.find(line.substr(separator + 1));
    races[static_cast<std::size_t>(race - 1)] = profile == profiles.end() ? 0 : profile->second;
}

}  // namespace model
