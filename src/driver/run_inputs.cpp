/*
 * Collects the run's input names from the modules that own them, looks up the database's entry,
 * and lists the inputs for the output check.
 */
#include "driver/run_inputs.h"

#include "database/database_file.h"
#include "utility/utility_file.h"

RunInputs findRunInputs(InputFiles& files) {
    RunInputs inputs;
    inputs.database = databaseFileName();
    inputs.databaseFound = files.findFile(inputs.database);
    inputs.utility = utilityFileName();
    inputs.colourFiles = chooseConfigurationFiles(files);
    return inputs;
}

std::vector<InputName> inReadingOrder(const RunInputs& inputs) {
    std::vector<InputName> names;
    if (inputs.databaseFound) {
        // The pointer leads into `inputs`, so the list must not outlive it.
        names.push_back({inputs.database, &*inputs.databaseFound});
    }
    names.push_back({inputs.utility});
    for (const std::optional<std::string>& colourFile :
         {inputs.colourFiles.profile, inputs.colourFiles.raceColor}) {
        if (colourFile) {
            names.push_back({*colourFile});
        }
    }
    return names;
}
