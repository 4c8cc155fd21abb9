#include "files/temporary_names.h"

#include <string_view>

#include "platform/name_hash.h"

namespace {

constexpr std::string_view temporaryEnd = ".tmp";
constexpr std::string_view shortNameStart = "zem10k-";
// The digits that a try's number is given room for when the name's form is chosen.
constexpr std::size_t attemptDigits = 3;

// The two beginnings that a temporary file name for the file named `base` has: the long one,
// the name itself and a dot, and the short one for names too long for that.
std::string longNameStart(const std::string& base) {
    return base + ".";
}

std::string shortNameStartFor(const std::string& base) {
    return std::string(shortNameStart) + nameHash(base) + ".";
}

// Whether `rest` is "<digits>-<digits>.tmp", what follows the beginning of a temporary name.
bool isTemporaryEnd(std::string_view rest) {
    const auto digitsAt = [&rest](std::size_t at) {
        std::size_t end = at;
        while (end < rest.size() && rest[end] >= '0' && rest[end] <= '9') {
            ++end;
        }
        return end;
    };
    const std::size_t dash = digitsAt(0);
    if (dash == 0 || dash >= rest.size() || rest[dash] != '-') {
        return false;
    }
    const std::size_t end = digitsAt(dash + 1);
    return end > dash + 1 && rest.substr(end) == temporaryEnd;
}

bool startsWith(std::string_view text, std::string_view start) {
    return text.size() >= start.size() && text.substr(0, start.size()) == start;
}

}  // namespace

std::string temporaryName(const std::string& base, int processId, int attempt, std::size_t limit) {
    const std::string process = std::to_string(processId) + "-";
    const std::string start =
        longNameStart(base).size() + process.size() + attemptDigits + temporaryEnd.size() <= limit
            ? longNameStart(base)
            : shortNameStartFor(base);
    return start + process + std::to_string(attempt) + std::string(temporaryEnd);
}

void removeLeftovers(const FoundFile& target, SaveFileSystem& fileSystem) {
    const std::string& base = target.entry;
    const std::string starts[] = {longNameStart(base), shortNameStartFor(base)};
    for (const std::string& name : fileSystem.entryNames(*target.directory)) {
        for (const std::string& start : starts) {
            if (startsWith(name, start) &&
                isTemporaryEnd(std::string_view(name).substr(start.size()))) {
                fileSystem.removeFile(*target.directory, name);  // never a directory
            }
        }
    }
}
