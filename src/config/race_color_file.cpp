/*
 * Gives races their colours by copying values out of profileTable as the lines are read. The
 * profiles must therefore be loaded first, and a later change to profileTable does not reach a
 * colour already stored.
 */
#include "config/race_color_file.h"

#include "config/configuration_file.h"
#include "config/line_text.h"
#include "config/profile_file.h"

std::array<std::int32_t, raceCount> raceColorTable{};

namespace {

const std::string keyword = "RACECOLOR";

void storeRaceColorLine(const std::string& line) {
    if (line.compare(0, keyword.size(), keyword) != 0) {
        return;
    }
    const std::int32_t race = parseDecimal(std::string_view(line).substr(keyword.size(), 2));
    if (race < 1 || race > raceCount) {
        return;
    }
    const std::size_t separator = line.find_last_of(" \t=");
    if (separator == std::string::npos) {
        return;
    }
    // An unknown name is not added to profileTable, and its 0 replaces whatever an earlier line
    // stored for the race.
    const auto profile = profileTable.find(line.substr(separator + 1));
    raceColorTable[race - 1] = profile == profileTable.end() ? 0 : profile->second;
}

}  // namespace

bool loadRaceColorFile(const std::string& name) {
    return loadConfigurationFile(name, storeRaceColorLine);
}

std::int32_t raceColor(std::int32_t race) {
    if (race < 1 || race > raceCount || raceColorTable[race - 1] == 0) {
        return defaultColor;
    }
    return raceColorTable[race - 1];
}
