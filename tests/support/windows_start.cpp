#include "support/windows_start.h"

#include <stdexcept>

#include "platform/wide_path_windows.h"

namespace {

// One argument as the C runtime of the child splits its command line back into argv: quoted
// when it is empty or holds a blank or a quote; inside quotes, a run of backslashes is doubled
// when a quote follows it (the closing one included), and a quote is escaped by a backslash.
void appendQuoted(std::string& commandLine, const std::string& argument) {
    if (!commandLine.empty()) {
        commandLine += ' ';
    }
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
        commandLine += argument;
        return;
    }
    commandLine += '"';
    std::size_t backslashes = 0;
    for (const char character : argument) {
        if (character == '\\') {
            ++backslashes;
            continue;
        }
        if (character == '"') {
            commandLine.append(2 * backslashes + 1, '\\');
        } else {
            commandLine.append(backslashes, '\\');
        }
        backslashes = 0;
        commandLine += character;
    }
    commandLine.append(2 * backslashes, '\\');
    commandLine += '"';
}

// The UTF-16 form of a UTF-8 text in which a lone half of a surrogate pair may be written as a
// character of its own would be (WTF-8), as the program carries one that the system gave it: so
// that a test can give a program an argument that is not valid UTF-16.
std::wstring wideWithLoneSurrogates(const std::string& text) {
    std::wstring wide;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
        if (byte(i) == 0xED && i + 2 < text.size() && byte(i + 1) >= 0xA0) {
            wide.push_back(
                static_cast<wchar_t>(0xD000 | ((byte(i + 1) & 0x3F) << 6) | (byte(i + 2) & 0x3F)));
            i += 3;
            continue;
        }
        std::size_t end = i + 1;
        while (end < text.size() &&
               !(byte(end) == 0xED && end + 1 < text.size() && byte(end + 1) >= 0xA0)) {
            ++end;
        }
        wide += wideText(text.substr(i, end - i));
        i = end;
    }
    return wide;
}

}  // namespace

HANDLE startProcess(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& workingDirectory, HANDLE input, HANDLE output, HANDLE error,
                    DWORD creationFlags) {
    std::string commandLine;
    appendQuoted(commandLine, program);
    for (const std::string& argument : arguments) {
        appendQuoted(commandLine, argument);
    }
    // In UTF-8, as every name in the program is; the wide call takes any name.
    std::wstring wideCommandLine = wideWithLoneSurrogates(commandLine);
    const std::wstring wideProgram = wideText(program);
    const std::wstring wideDirectory = wideText(workingDirectory);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
    PROCESS_INFORMATION process{};
    // Under Wine a start now and then fails with an internal error while the machine is busy;
    // the same start a moment later succeeds.
    for (int attempt = 1;; ++attempt) {
        if (CreateProcessW(wideProgram.c_str(), wideCommandLine.data(), nullptr, nullptr, TRUE,
                           creationFlags, nullptr,
                           wideDirectory.empty() ? nullptr : wideDirectory.c_str(), &startup,
                           &process)) {
            break;
        }
        const DWORD failure = GetLastError();
        if (failure != ERROR_INTERNAL_ERROR || attempt == 5) {
            throw std::runtime_error("cannot start " + program + " (error " +
                                     std::to_string(failure) + ")");
        }
        Sleep(100 * attempt);
    }
    CloseHandle(process.hThread);
    return process.hProcess;
}

int exitStatusOf(HANDLE process) {
    DWORD exitCode = 0;
    GetExitCodeProcess(process, &exitCode);
    return exitStatusOfCode(exitCode);
}

int exitStatusOfCode(DWORD exitCode) {
    return exitCode >= 0xC0000000u ? 128 + static_cast<int>(exitCode & 0x7F)
                                   : static_cast<int>(exitCode);
}
