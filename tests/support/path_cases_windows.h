// The rows of tables of paths on Windows: a path whose "{cwd}", "{parent}" and "{drive}" stand
// for the test's working directory, its parent and its drive ("C:"), and that working directory,
// a scratch directory, while a row runs.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/wide_path_windows.h"
#include "support/scratch_directory.h"

inline std::string filled(const std::string& pattern, const std::string& cwd) {
    const std::string parent = cwd.substr(0, cwd.find_last_of('\\'));
    const std::vector<std::pair<std::string, std::string>> tokens = {
        {"{cwd}", cwd}, {"{parent}", parent}, {"{drive}", cwd.substr(0, 2)}};
    std::string text = pattern;
    for (const auto& [token, value] : tokens) {
        for (std::size_t at = text.find(token); at != std::string::npos;
             at = text.find(token, at + value.size())) {
            text.replace(at, token.size(), value);
        }
    }
    return text;
}

// The test's working directory is a scratch directory on a drive while the row runs.
class InScratchDirectory {
  public:
    InScratchDirectory() {
        std::vector<wchar_t> old(32768);
        old.resize(GetCurrentDirectoryW(static_cast<DWORD>(old.size()), old.data()));
        before.assign(old.begin(), old.end());
        SetCurrentDirectoryW(scratch.path().wstring().c_str());
        std::vector<wchar_t> now(32768);
        now.resize(GetCurrentDirectoryW(static_cast<DWORD>(now.size()), now.data()));
        current = utf8Text(std::wstring(now.begin(), now.end()));
        while (current.size() > 3 && current.back() == '\\') {
            current.pop_back();
        }
    }
    ~InScratchDirectory() { SetCurrentDirectoryW(before.c_str()); }
    InScratchDirectory(const InScratchDirectory&) = delete;
    InScratchDirectory& operator=(const InScratchDirectory&) = delete;

    const std::string& path() const { return current; }

  private:
    ScratchDirectory scratch;
    std::wstring before;
    std::string current;
};
