#include "driver/run_sequence.h"

#include "config/configuration.h"
#include "database/database_file.h"
#include "driver/command_line.h"
#include "driver/console.h"
#include "driver/process.h"
#include "driver/program_state.h"
#include "markers/marker_chunk.h"
#include "utility/utility_file.h"

int runZem10k(const std::vector<std::string>& arguments) {
    const CommandLine commandLine = examineArguments(arguments);
    if (!commandLine.directory) {
        fail("missing directory name");
    }
    playerId = *commandLine.player;
    gameDirectory = directoryPrefix(*commandLine.directory);
    std::vector<std::string> inputs = configurationFileNames();
    inputs.insert(inputs.begin(), {databaseFileName(), utilityFileName()});
    refuseInputsThatAreOutput(inputs);

    loadDatabase();
    loadUtilityFile();
    loadConfiguration();

    TurnRecord* currentTurn = findTurn(currentTimestamp);
    if (currentTurn == nullptr) {
        fail("current turn not in ZEM database. Remember unpack + zem/b first");
    }
    if (Chunk* markers = findChunk(*currentTurn, markerChunkTag)) {
        updateMarkerChunk(*markers);
    } else {
        currentTurn->chunks.push_back(createMarkerChunk());
    }

    saveDatabase();
    return 0;
}
