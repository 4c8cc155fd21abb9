/*
 * Collects named numbers from a text file into profileTable; the shared loader calls the line rule
 * for every cleaned line, and a further load adds to the table without clearing it.
 */
#include "config/profile_file.h"

#include "config/configuration_file.h"
#include "config/line_text.h"

std::map<std::string, std::int32_t> profileTable;

namespace {

const std::string keyword = "PROFILE";

void storeProfileLine(const std::string& line) {
    if (line.compare(0, keyword.size(), keyword) != 0) {
        return;
    }
    // In `PROFILE=,7` the search stops at the comma itself, so 7 is stored under the empty name.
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
    return loadConfigurationFile(name, storeProfileLine);
}
