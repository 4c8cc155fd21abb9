#include "config/configuration.h"

#include <string>

#include "config/profile_file.h"
#include "config/race_color_file.h"
#include "driver/console.h"
#include "driver/program_state.h"

void loadConfiguration() {
    const std::string profileName = "zem.ini";
    if (!loadProfileFile(gameDirectory + profileName) && !loadProfileFile(profileName)) {
        print("warning: ZEM.INI not found, assuming defaults\n");
        profileTable["OWN"] = 3;
        profileTable["ENEMY"] = 5;
        profileTable["ALLY"] = 3;
    }
    const std::string raceColorName = "zemclr" + playerId + ".ini";
    if (!loadRaceColorFile(gameDirectory + raceColorName)) {
        loadRaceColorFile(raceColorName);
    }
}
