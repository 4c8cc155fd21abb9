#include "config/profile_file.h"

#include "config/line_text.h"
#include "config/text_lines.h"
#include "driver/console.h"

std::map<std::string, std::int32_t> profileTable;

namespace {

const std::string keyword = "PROFILE";

void storeProfileLine(const std::string& line) {
    if (line.compare(0, keyword.size(), keyword) != 0) {
        return;
    }
    const std::size_t nameStart = line.find_first_not_of(" \t=", keyword.size());
    if (nameStart == std::string::npos) {
        return;
    }
    const std::size_t firstComma = line.find(',', nameStart);
    if (firstComma == std::string::npos) {
        return;
    }
    const std::size_t lastComma = line.rfind(',');
    const std::string name = line.substr(nameStart, firstComma - nameStart);
    profileTable[name] = parseDecimal(std::string_view(line).substr(lastComma + 1));
}

}  // namespace

bool loadProfileFile(const std::string& name) {
    std::optional<std::vector<std::string>> lines = readDosTextLines(name);
    if (!lines) {
        return false;
    }
    print("Loading " + name + "...\n");
    for (std::string& line : *lines) {
        trimLine(line);
        upcaseLine(line);
        storeProfileLine(line);
    }
    return true;
}
