#include "config/configuration.h"

#include <string_view>

#include "config/dos_text.h"
#include "driver/console.h"
#include "driver/program_state.h"

std::map<std::string, std::int32_t> profileTable;
std::array<std::int32_t, raceCount> raceColorTable{};

namespace {

constexpr std::int32_t defaultColor = 4;

const std::string profileKeyword = "PROFILE";
const std::string raceColorKeyword = "RACECOLOR";

void storeProfileLine(const std::string& line) {
    if (line.compare(0, profileKeyword.size(), profileKeyword) != 0) {
        return;
    }
    const std::size_t nameStart = line.find_first_not_of(" \t=", profileKeyword.size());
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

void storeRaceColorLine(const std::string& line) {
    if (line.compare(0, raceColorKeyword.size(), raceColorKeyword) != 0) {
        return;
    }
    const std::int32_t race =
        parseDecimal(std::string_view(line).substr(raceColorKeyword.size(), 2));
    if (race < 1 || race > raceCount) {
        return;
    }
    const std::size_t separator = line.find_last_of(" \t=");
    if (separator == std::string::npos) {
        return;
    }
    const auto profile = profileTable.find(line.substr(separator + 1));
    raceColorTable[race - 1] = profile == profileTable.end() ? 0 : profile->second;
}

}  // namespace

bool loadProfileFile(const std::string& name) {
    return loadConfigurationFile(name, storeProfileLine);
}

bool loadRaceColorFile(const std::string& name) {
    return loadConfigurationFile(name, storeRaceColorLine);
}

namespace {

const std::string profileName = "zem.ini";

std::string raceColorName() {
    return "zemclr" + playerId + ".ini";
}

}  // namespace

std::vector<std::string> configurationFileNames() {
    return {gameDirectory + profileName, profileName, gameDirectory + raceColorName(),
            raceColorName()};
}

void loadConfiguration() {
    if (!loadProfileFile(gameDirectory + profileName) && !loadProfileFile(profileName)) {
        print("warning: ZEM.INI not found, assuming defaults\n");
        profileTable["OWN"] = 3;
        profileTable["ENEMY"] = 5;
        profileTable["ALLY"] = 3;
    }
    if (!loadRaceColorFile(gameDirectory + raceColorName())) {
        loadRaceColorFile(raceColorName());
    }
}

std::int32_t raceColor(std::int32_t race) {
    if (race < 1 || race > raceCount || raceColorTable[race - 1] == 0) {
        return defaultColor;
    }
    return raceColorTable[race - 1];
}
