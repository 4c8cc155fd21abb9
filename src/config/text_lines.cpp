#include "config/text_lines.h"

#include "driver/read_file.h"

namespace {

constexpr std::uint8_t carriageReturn = 0x0D;
constexpr std::uint8_t lineFeed = 0x0A;
constexpr std::uint8_t endOfFile = 0x1A;

}  // namespace

std::vector<std::string> splitDosText(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (const std::uint8_t byte : bytes) {
        if (byte == endOfFile) {
            break;
        }
        if (byte == lineFeed) {
            lines.push_back(std::move(line));
            line.clear();
        } else if (byte != carriageReturn) {
            line.push_back(static_cast<char>(byte));
        }
    }
    if (!line.empty()) {
        lines.push_back(std::move(line));
    }
    return lines;
}

std::optional<std::vector<std::string>> readDosTextLines(const std::string& name) {
    const FileContent content = readFileContent(name);
    if (content.opening == FileOpening::cannotOpen) {
        return std::nullopt;
    }
    // A file that opens but is not a regular one yields no byte; a read error ends the bytes
    // where it struck, as the end of the file would.
    return splitDosText(content.bytes);
}
