#include "support/wide_files_windows.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "platform/wide_path_windows.h"
#include "support/windows_start.h"

std::wstring longForm(const std::string& path) {
    std::wstring wide = wideText(path);
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    return wide.rfind(L"\\\\?\\", 0) == 0 ? wide : L"\\\\?\\" + wide;
}

void makeDirectories(const std::string& path) {
    const std::wstring wide = longForm(path);
    // From the first separator behind the drive ("\\?\C:\") on, each level in turn.
    for (std::size_t cut = wide.find(L'\\', 7); cut != std::wstring::npos;
         cut = wide.find(L'\\', cut + 1)) {
        CreateDirectoryW(wide.substr(0, cut).c_str(), nullptr);
    }
    if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        throw std::runtime_error("cannot create the directory " + path);
    }
}

void writeFileAt(const std::string& path, const Bytes& bytes) {
    const HANDLE file = CreateFileW(longForm(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot create " + path);
    }
    DWORD written = 0;
    const bool whole =
        bytes.empty() ||
        (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size());
    CloseHandle(file);
    if (!whole) {
        throw std::runtime_error("cannot write " + path);
    }
}

Bytes readFileAt(const std::string& path) {
    const HANDLE file = CreateFileW(longForm(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot open " + path);
    }
    Bytes bytes;
    unsigned char block[65536];
    DWORD got = 0;
    while (ReadFile(file, block, sizeof(block), &got, nullptr) && got > 0) {
        bytes.insert(bytes.end(), block, block + got);
    }
    CloseHandle(file);
    return bytes;
}

std::vector<std::string> entriesAt(const std::string& directory) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((longForm(directory) + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot list " + directory);
    }
    std::vector<std::string> names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") {
            names.push_back(utf8Text(name));
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

void removeTree(const std::string& directory) {
    std::vector<std::string> names;
    try {
        names = entriesAt(directory);
    } catch (const std::runtime_error&) {
        return;
    }
    for (const std::string& name : names) {
        const std::string path = directory + "\\" + name;
        const DWORD attributes = GetFileAttributesW(longForm(path).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            removeTree(path);
        } else {
            DeleteFileW(longForm(path).c_str());
        }
    }
    RemoveDirectoryW(longForm(directory).c_str());
}

namespace {

const std::string markerName = "zem10k-mapped-drive-marker";

// Runs a program to its end, for at most 30 s.
void runToEnd(const std::string& program, const std::vector<std::string>& arguments) {
    const HANDLE nothing =
        CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    SetHandleInformation(nothing, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    try {
        const HANDLE process = startProcess(program, arguments, "", nothing, nothing, nothing);
        WaitForSingleObject(process, 30000);
        CloseHandle(process);
    } catch (const std::runtime_error&) {
    }
    CloseHandle(nothing);
}

// Whether the drive shows the marker within `attempts` tenths of a second (under Wine a Unix
// program's process may be seen to end before its work is done).
bool showsMarker(const std::string& root, const Bytes& marker, int attempts = 50) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        try {
            if (readFileAt(root + markerName) == marker) {
                return true;
            }
        } catch (const std::runtime_error&) {
        }
        Sleep(100);
    }
    return false;
}

// Wine's function that names the Unix file behind a Windows path; none outside Wine.
std::string unixPathOf(const std::string& path) {
    using UnixFileName = char*(CDECL*)(LPCWSTR);
    const auto unixFileName = reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (unixFileName == nullptr) {
        return "";
    }
    char* name = unixFileName(longForm(path).c_str());
    if (name == nullptr) {
        return "";
    }
    std::string unixName(name);
    HeapFree(GetProcessHeap(), 0, name);
    return unixName;
}

}  // namespace

bool makeUnixLink(const std::string& target, const std::string& link) {
    const std::string unixTarget = unixPathOf(target);
    const std::string unixLink = unixPathOf(link);
    if (unixTarget.empty() || unixLink.empty()) {
        return false;
    }
    runToEnd("Z:\\bin\\ln", {"-s", unixTarget, unixLink});
    const Bytes bytes = readFileAt(target);
    // Seen through the link (a Unix program's process may be seen to end before its work is
    // done).
    for (int attempt = 0; attempt < 50; ++attempt) {
        try {
            if (readFileAt(link) == bytes) {
                return true;
            }
        } catch (const std::runtime_error&) {
        }
        Sleep(100);
    }
    return false;
}

MappedDrive::MappedDrive(const std::string& targetDirectory) : target(targetDirectory) {
    const std::string stamp = std::to_string(GetCurrentProcessId()) + "-" +
                              std::to_string(GetTickCount64()) + "-" + target;
    const Bytes marker(stamp.begin(), stamp.end());
    writeFileAt(target + "\\" + markerName, marker);
    const char* winePrefix = std::getenv("WINEPREFIX");
    const std::string unixTarget = unixPathOf(target);
    for (char letter = 'Y'; letter >= 'M'; --letter) {
        const std::string drive = std::string(1, letter) + ":";
        if (GetLogicalDrives() & (1u << (letter - 'A'))) {
            continue;
        }
        runToEnd("C:\\windows\\system32\\subst.exe", {drive, target});
        if (showsMarker(drive + "\\", marker, winePrefix == nullptr ? 50 : 1)) {
            driveRoot = drive + "\\";
            break;
        }
        runToEnd("C:\\windows\\system32\\subst.exe", {drive, "/D"});
        if (winePrefix == nullptr || unixTarget.empty()) {
            continue;
        }
        // Under Wine: the link, made by a Unix program (which Wine starts as any other); "ln"
        // without -f fails when another test took the letter meanwhile, and -n keeps it from
        // putting the link into the directory of that test's link instead.
        std::string link =
            std::string(winePrefix) + "/dosdevices/" + static_cast<char>(letter - 'A' + 'a') + ":";
        runToEnd("Z:\\bin\\ln", {"-sn", unixTarget, link});
        if (showsMarker(drive + "\\", marker)) {
            driveRoot = drive + "\\";
            wineLink = link;
            // Wine names a file by its drives (the final path) from a list that it reads again
            // once a second: a new drive is in that list from the next second on.
            Sleep(2000);
            break;
        }
    }
}

MappedDrive::~MappedDrive() {
    if (!wineLink.empty()) {
        runToEnd("Z:\\bin\\rm", {"-f", wineLink});
    } else if (!driveRoot.empty()) {
        runToEnd("C:\\windows\\system32\\subst.exe", {driveRoot.substr(0, 2), "/D"});
    }
    DeleteFileW(longForm(target + "\\" + markerName).c_str());
}
