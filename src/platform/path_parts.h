// A path cut at its last separator: the directory part, empty or ending in that separator, and
// the entry behind it.
#pragma once

#include <string>

struct PathParts {
    std::string directory;
    std::string entry;
};

// `separators` lists the characters that end a directory part ("/" on POSIX systems).
inline PathParts splitPath(const std::string& path, const char* separators) {
    const std::size_t cut = path.find_last_of(separators);
    if (cut == std::string::npos) {
        return {std::string(), path};
    }
    return {path.substr(0, cut + 1), path.substr(cut + 1)};
}
