// The final path of a file as Windows gives it (GetFinalPathNameByHandle), in the plain form
// that every call of the ANSI interface takes.
#pragma once

#include <string>

// The path without the "\\?\" prefix (or "\\?\UNC\", which becomes "\\").
inline std::string withoutLongPrefix(std::string path) {
    if (path.rfind("\\\\?\\UNC\\", 0) == 0) {
        return "\\" + path.substr(7);
    }
    if (path.rfind("\\\\?\\", 0) == 0) {
        return path.substr(4);
    }
    return path;
}
