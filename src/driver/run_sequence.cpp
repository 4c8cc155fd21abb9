/*
 * Carries one run through program-wide state: the arguments set the player and directory, the
 * loads follow, and one turn's marker chunk changes in memory before the save.
 */
#include "driver/run_sequence.h"

#include "base/console.h"
#include "base/program_state.h"
#include "config/configuration.h"
#include "database/database_file.h"
#include "driver/command_line.h"
#include "driver/input_is_output.h"
#include "driver/run_inputs.h"
#include "markers/marker_chunk.h"
#include "utility/utility_file.h"

int runZem10k(const std::vector<std::string>& arguments, const Platform& platform) {
    const CommandLine commandLine = examineArguments(arguments);
    if (!commandLine.directory) {
        fail("missing directory name");
    }
    playerId = *commandLine.player;
    gameDirectory = directoryPrefix(*commandLine.directory);
    // The lookup builds file names from the two globals just set, so it cannot move above them.
    const RunInputs inputs = findRunInputs(platform.reading);
    refuseInputsThatAreOutput(platform, inputs);

    loadDatabase(platform, inputs.databaseFound);
    loadUtilityFile(platform.reading);
    loadConfiguration(platform.reading, inputs.colourFiles);

    TurnRecord* currentTurn = findTurn(currentTimestamp);
    if (currentTurn == nullptr) {
        fail("current turn not in ZEM database. Remember unpack + zem/b first");
    }
    // A turn that already has the chunk keeps just that one, so a repeated run appends no second.
    if (Chunk* markers = findChunk(*currentTurn, markerChunkTag)) {
        updateMarkerChunk(*markers);
    } else {
        currentTurn->chunks.push_back(createMarkerChunk());
    }

    saveDatabase(platform);
    return 0;
}
