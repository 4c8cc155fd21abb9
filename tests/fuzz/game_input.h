// How the whole-run fuzz target unpacks one input into a game directory: the input is split
// at the separator "@@@@" into at most four parts, which become, in this order, zem3.db,
// util3.dat, zem.ini and zemclr3.ini. The fourth part keeps any further separators; a file
// whose part is missing is not written, so an input without separators is a database alone.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/bytes.h"

constexpr std::string_view gameFileSeparator = "@@@@";
constexpr std::array<const char*, 4> gameFileNames = {"zem3.db", "util3.dat", "zem.ini",
                                                      "zemclr3.ini"};

// The content of each file of the game directory; none for a file that is not written.
using GameFiles = std::array<std::optional<Bytes>, 4>;

inline GameFiles splitGameInput(const std::uint8_t* data, std::size_t size) {
    GameFiles files;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t begin = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const bool last = i + 1 == files.size();
        const std::size_t end =
            last ? std::string_view::npos : input.find(gameFileSeparator, begin);
        const std::string_view part = input.substr(
            begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
        files[i] = Bytes(part.begin(), part.end());
        if (end == std::string_view::npos) {
            break;
        }
        begin = end + gameFileSeparator.size();
    }
    return files;
}

inline Bytes joinGameInput(const GameFiles& files) {
    Bytes input;
    for (std::size_t i = 0; i < files.size() && files[i]; ++i) {
        if (i > 0) {
            input.insert(input.end(), gameFileSeparator.begin(), gameFileSeparator.end());
        }
        input.insert(input.end(), files[i]->begin(), files[i]->end());
    }
    return input;
}
