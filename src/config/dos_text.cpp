/*
 * Loads a small text file whole, cuts it into lines and passes each one, normalised, to a
 * callback. `loadConfigurationFile` drives this: `readAllBytes` collects the bytes, `splitDosText`
 * makes the lines, then `trimLine` and `upcaseLine` prepare each for the rule. `parseDecimal` is
 * not part of that path; it is there for the rules to call on pieces of a line.
 */
#include "config/dos_text.h"

#include <cstddef>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "base/console.h"
#include "platform/readable_file.h"

namespace {

constexpr std::uint8_t carriageReturn = 0x0D;
constexpr std::uint8_t lineFeed = 0x0A;
constexpr std::uint8_t endOfFile = 0x1A;

constexpr std::size_t wholeFileBlock = 64 * 1024;

// The bytes of a file that opened as a regular file, up to its end or to a read error, as the
// end of the file would.
std::vector<std::uint8_t> readAllBytes(ReadableFile& file) {
    std::vector<std::uint8_t> bytes;
    for (;;) {
        // Each round grows the buffer by a block, reads at offset `used` and shrinks it to what
        // arrived. A short read does not end the loop; only zero bytes or an error does, and bytes
        // from earlier rounds are kept.
        const std::size_t used = bytes.size();
        bytes.resize(used + wholeFileBlock);
        const std::optional<std::size_t> got =
            file.readAt(used, bytes.data() + used, wholeFileBlock);
        bytes.resize(used + got.value_or(0));
        if (!got || *got == 0) {
            break;
        }
    }
    return bytes;
}

std::vector<std::string> splitDosText(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (const std::uint8_t byte : bytes) {
        if (byte == endOfFile) {
            break;
        }
        if (byte == lineFeed) {
            lines.push_back(std::move(line));
            // A moved-from string has an unspecified value, so it is cleared before reuse. The
            // bytes "A\r\n\nB" give the three lines "A", "" and "B".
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

}  // namespace

bool isWhiteSpace(char c) {
    // Whether `char` is signed does not matter: bytes from 0x80 up are either negative or above
    // '\r'.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

void trimLine(std::string& line) {
    std::size_t begin = 0;
    while (begin < line.size() && isWhiteSpace(line[begin])) {
        ++begin;
    }
    std::size_t end = line.size();
    // Stopping at `begin` makes a line of white space only come out empty.
    while (end > begin && isWhiteSpace(line[end - 1])) {
        --end;
    }
    line = line.substr(begin, end - begin);
}

void upcaseLine(std::string& line) {
    for (char& c : line) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
}

std::int32_t parseDecimal(std::string_view text) {
    std::size_t next = 0;
    while (next < text.size() && isWhiteSpace(text[next])) {
        ++next;
    }
    bool negative = false;
    if (next < text.size() && (text[next] == '+' || text[next] == '-')) {
        negative = text[next] == '-';
        ++next;
    }
    // The magnitude stops growing just past the widest limit, so it cannot overflow.
    constexpr std::int64_t cap = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    for (; next < text.size() && text[next] >= '0' && text[next] <= '9'; ++next) {
        // With `magnitude` at most 2147483648, this step fits easily in 64 bits. Once capped,
        // further digits leave it at the cap.
        magnitude = magnitude * 10 + (text[next] - '0');
        if (magnitude > cap) {
            magnitude = cap;
        }
    }
    // The cap is the size of the lowest 32-bit value, so a negative result needs no check:
    // "-99999999999" gives -2147483648. Only the positive side can be one too high.
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(value);
}

bool loadConfigurationFile(InputFiles& files, const std::string& name, LineRule storeLine) {
    // Declared outside the block so that the lines outlive `file`, which is destroyed before
    // anything is printed or stored.
    std::vector<std::string> lines;
    {
        ReadableFile file(files, name);
        if (file.outcome() == OpeningOutcome::cannotOpen) {
            return false;
        }
        // A file that opens but is not a regular one gives no byte.
        if (file.outcome() == OpeningOutcome::opened) {
            lines = splitDosText(readAllBytes(file));
        }
    }
    print("Loading " + name + "...\n");
    for (std::string& line : lines) {
        trimLine(line);
        upcaseLine(line);
        storeLine(line);
    }
    return true;
}
