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
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) {
        MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    }
    return wide;
}

std::string utf8Text(const std::wstring& text) {
    if (text.empty()) {
        return std::string();
    }
    const int size = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
    }
    return narrow;
}

std::wstring systemPath(const std::string& name) {
    const std::wstring wide = wideText(name);
    if (startsWith(wide, longPrefix)) {
        return wide;
    }
    std::vector<wchar_t> full(MAX_PATH);
    DWORD length = 0;
    for (;;) {
        length =
            GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length < full.size()) {
            break;
        }
        full.resize(length + 1);  // the size asked for, with the terminating null
    }
    if (length == 0) {
        return wide;  // for the call to refuse
    }
    const std::wstring path(full.data(), length);
    if (startsWith(path, L"\\\\.\\") || startsWith(path, longPrefix)) {
        return path;  // a device, which the system named so
    }
    if (startsWith(path, L"\\\\")) {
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
    if (startsWith(path, longUncPrefix)) {
        return L"\\" + path.substr(longUncPrefix.size() - 1);
    }
    if (startsWith(path, longPrefix)) {
        return path.substr(longPrefix.size());
    }
    return path;
}
