/*
 * Converts names between UTF-8 and UTF-16 and builds or strips the long form of a path. systemPath
 * runs its name through wideText and then through the system's own completion before it adds a
 * prefix. An empty wide text stands for a name that cannot be used and is passed on as it is. The
 * two calls that fill a path buffer are repeated with a larger one until the result fits.
 */
#include "platform/wide_path_windows.h"

#include <vector>

namespace {

const std::wstring longPrefix = L"\\\\?\\";
const std::wstring longUncPrefix = L"\\\\?\\UNC\\";

bool startsWith(const std::wstring& text, const std::wstring& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::wstring wideText(const std::string& text) {
    if (text.empty()) {
        return std::wstring();
    }
    const int size = static_cast<int>(text.size());
    // The first call only measures. As the size is passed, no terminating null is counted, and the
    // second call fills exactly `length` units.
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0) {
        return std::wstring();  // not UTF-8: no name
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
    return wide;
}

std::string utf8Text(const std::wstring& text) {
    std::string narrow;
    narrow.reserve(text.size());
    const auto put = [&narrow](unsigned value) { narrow.push_back(static_cast<char>(value)); };
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned code = static_cast<unsigned>(text[i]) & 0xFFFFu;
        const bool high = code >= 0xD800 && code < 0xDC00;
        if (high && i + 1 < text.size()) {
            const unsigned next = static_cast<unsigned>(text[i + 1]) & 0xFFFFu;
            if (next >= 0xDC00 && next < 0xE000) {
                // Each half carries ten bits: D83D DE00 gives 10000 + F400 + 200 = 1F600
                // (hexadecimal), written below as F0 9F 98 80.
                code = 0x10000 + ((code - 0xD800) << 10) + (next - 0xDC00);
                ++i;
            }
        }
        // A lone half of a pair is written as a character of its own would be (WTF-8), which
        // no UTF-8 text holds.
        if (code < 0x80) {
            put(code);
        } else if (code < 0x800) {
            put(0xC0 | (code >> 6));
            put(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            put(0xE0 | (code >> 12));
            put(0x80 | ((code >> 6) & 0x3F));
            put(0x80 | (code & 0x3F));
        } else {
            put(0xF0 | (code >> 18));
            put(0x80 | ((code >> 12) & 0x3F));
            put(0x80 | ((code >> 6) & 0x3F));
            put(0x80 | (code & 0x3F));
        }
    }
    return narrow;
}

std::wstring systemPath(const std::string& name) {
    const std::wstring wide = wideText(name);
    if (wide.empty()) {
        return wide;  // no name, which every call refuses
    }
    if (startsWith(wide, longPrefix)) {
        return wide;
    }
    std::vector<wchar_t> full(MAX_PATH);
    DWORD length = 0;
    for (;;) {
        length =
            GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        // On success the length leaves out the terminating null, so it is below the buffer's size;
        // 300 characters in a buffer of 260 return 301 instead and go round again. A failure's 0
        // also leaves the loop here.
        if (length < full.size()) {
            break;
        }
        full.resize(length + 1);  // the size asked for, with the terminating null
    }
    if (length == 0) {
        return wide;  // for the call to refuse
    }
    const std::wstring path(full.data(), length);
    // Tested before shares, because these prefixes begin with two backslashes as well.
    if (startsWith(path, L"\\\\.\\") || startsWith(path, longPrefix)) {
        return path;  // a device, which the system named so
    }
    if (startsWith(path, L"\\\\")) {
        // The share's own two backslashes give way to the prefix: \\server\share\a becomes
        // \\?\UNC\server\share\a.
        return longUncPrefix + path.substr(2);
    }
    return longPrefix + path;
}

std::optional<std::wstring> finalPathOfHandle(HANDLE file) {
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        // Tested before the size, since 0 would otherwise pass as an empty path that fits.
        if (length == 0) {
            return std::nullopt;
        }
        if (length < path.size()) {
            return std::wstring(path.data(), length);
        }
        path.resize(length + 1);  // the size asked for, with the terminating null
    }
}

std::wstring withoutLongPrefix(const std::wstring& path) {
    // The longer prefix goes first, as it begins with the shorter one. Its last backslash is kept,
    // so that \\?\UNC\server\share becomes \\server\share.
    if (startsWith(path, longUncPrefix)) {
        return L"\\" + path.substr(longUncPrefix.size() - 1);
    }
    if (startsWith(path, longPrefix)) {
        return path.substr(longPrefix.size());
    }
    return path;
}
