/*
 * Turns the two colour files into lookup tables and answers colour queries from them.
 * `chooseConfigurationFiles` picks a name for each file, `loadConfiguration` has
 * `loadConfigurationFile` feed every line to the matching store function, and `raceColor` reads
 * the result. The global tables tie the steps together: race entries hold copied values, so a
 * later change to `profileTable` does not reach them.
 */
#include "config/configuration.h"

#include <string_view>
#include <vector>

#include "base/console.h"
#include "base/program_state.h"
#include "config/dos_text.h"
#include "platform/readable_file.h"

std::map<std::string, std::int32_t> profileTable;
// Zero-filled, so a race that no line mentions counts as having no colour.
std::array<std::int32_t, raceCount> raceColorTable{};

namespace {

constexpr std::int32_t defaultColor = 4;

const std::string profileKeyword = "PROFILE";
const std::string raceColorKeyword = "RACECOLOR";

// Expects a trimmed, upper-cased line, since the keyword must match at position 0. "PROFILE =
// ENEMY,1,5" stores 5 under "ENEMY"; with a single comma, both searches find the same one.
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
    // The prefix test above guarantees that `substr` starts within the line. "RACECOLOR1=ALLY"
    // passes "1=" and gives 1, "RACECOLOR11=ALLY" gives 11; a bare keyword gives 0 and is rejected
    // below.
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

bool loadProfileFile(InputFiles& files, const std::string& name) {
    return loadConfigurationFile(files, name, storeProfileLine);
}

bool loadRaceColorFile(InputFiles& files, const std::string& name) {
    return loadConfigurationFile(files, name, storeRaceColorLine);
}

namespace {

const std::string profileName = "zem.ini";

// Built on each call because `playerId` is only known once the command line has been read.
std::string raceColorName() {
    return "zemclr" + playerId + ".ini";
}

// The places of each file, in the order they are looked at.
std::vector<std::string> profilePlaces() {
    return {gameDirectory + profileName, profileName};
}

std::vector<std::string> raceColorPlaces() {
    return {gameDirectory + raceColorName(), raceColorName()};
}

}  // namespace

ConfigurationFiles chooseConfigurationFiles(InputFiles& files) {
    // The first place where the file opens at all.
    const auto firstThatOpens = [&](const std::vector<std::string>& places) {
        for (const std::string& name : places) {
            if (ReadableFile(files, name).outcome() != OpeningOutcome::cannotOpen) {
                return std::optional<std::string>(name);
            }
        }
        return std::optional<std::string>();
    };
    return {firstThatOpens(profilePlaces()), firstThatOpens(raceColorPlaces())};
}

void loadConfiguration(InputFiles& files, const ConfigurationFiles& chosen) {
    if (!chosen.profile || !loadProfileFile(files, *chosen.profile)) {
        print("warning: ZEM.INI not found, assuming defaults\n");
        // The keys are upper case to match names taken from upper-cased lines, and they must exist
        // before the race-colour file is read.
        profileTable["OWN"] = 3;
        profileTable["ENEMY"] = 5;
        profileTable["ALLY"] = 3;
    }
    if (chosen.raceColor) {
        loadRaceColorFile(files, *chosen.raceColor);
    }
}

std::int32_t raceColor(std::int32_t race) {
    // The range test comes first, as it guards the array index.
    if (race < 1 || race > raceCount || raceColorTable[race - 1] == 0) {
        return defaultColor;
    }
    return raceColorTable[race - 1];
}
