// A file opened by name with the wide call (CreateFileW), as a descriptor of the C runtime,
// which the later calls on the file take; where it does not open, the system's own error, so
// that the caller tells at once why.
#pragma once

#include <io.h>
#include <windows.h>

#include <cstdint>
#include <string>

struct DescriptorOpening {
    int descriptor = -1;
    DWORD error = ERROR_SUCCESS;  // when it did not open
};

// Not inherited by programs started later; shared for reading and writing with other openings,
// as the C runtime's own openings share it. `disposition` is CreateFileW's (OPEN_EXISTING,
// CREATE_NEW), `flags` the C runtime's for the descriptor (_O_RDONLY, _O_WRONLY, _O_BINARY).
inline DescriptorOpening openDescriptor(const std::wstring& path, DWORD access, DWORD disposition,
                                        int flags) {
    const HANDLE file = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {-1, GetLastError()};
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), flags);
    if (descriptor < 0) {
        CloseHandle(file);
        return {-1, ERROR_TOO_MANY_OPEN_FILES};
    }
    return {descriptor, ERROR_SUCCESS};
}
