#include "driver/input_is_output.h"

#include <cstdio>
#include <cstdlib>

#include "config/configuration.h"
#include "database/database_file.h"
#include "platform/this_process.h"
#include "utility/utility_file.h"

namespace {

void addIfKnown(std::vector<RunInput>& inputs, const std::string& name,
                const std::optional<FileIdentity>& identity) {
    if (identity) {
        inputs.push_back({name, *identity});
    }
}

}  // namespace

// Each is known without reading it, so that a file that the run may write but not read is
// known too: the database by its entry in the directory that its lookup holds, the others by
// their names, as their loads open them.
std::vector<RunInput> inputsOfThisRun(const Platform& platform) {
    std::vector<RunInput> inputs;
    const std::string database = databaseFileName();
    if (const std::optional<FoundFile> found = platform.reading.findFile(database)) {
        addIfKnown(inputs, database, platform.locking.identityOf(*found));
    }
    const std::string utility = utilityFileName();
    addIfKnown(inputs, utility, platform.reading.identityWithoutReading(utility));
    for (const std::string& name : configurationFilesRead(platform.reading)) {
        addIfKnown(inputs, name, platform.reading.identityWithoutReading(name));
    }
    return inputs;
}

StreamsAsInputs streamsAsInputs(const std::vector<RunInput>& inputs,
                                const std::optional<FileIdentity>& output,
                                const std::optional<FileIdentity>& errors) {
    StreamsAsInputs found;
    for (const RunInput& input : inputs) {
        const bool isOutput = output && input.identity.sameFile(*output);
        const bool isErrors = errors && input.identity.sameFile(*errors);
        if ((isOutput || isErrors) && found.first == nullptr) {
            found.first = &input;
        }
        found.outputIsInput = found.outputIsInput || isOutput;
        found.errorsIsInput = found.errorsIsInput || isErrors;
    }
    return found;
}

void refuseInputsThatAreOutput(const Platform& platform) {
    const std::optional<FileIdentity> output = standardStreamFile(1);
    const std::optional<FileIdentity> errors = standardStreamFile(2);
    if (!output && !errors) {
        return;
    }
    const std::vector<RunInput> inputs = inputsOfThisRun(platform);
    const StreamsAsInputs found = streamsAsInputs(inputs, output, errors);
    if (found.first == nullptr) {
        return;
    }
    const std::string message = "zem10k: " + found.first->name +
                                " is also the output of this run; nothing was read or written\n";
    if (!found.outputIsInput) {
        std::fputs(message.c_str(), stdout);
        std::fflush(stdout);
    } else if (!found.errorsIsInput) {
        std::fputs(message.c_str(), stderr);
        std::fflush(stderr);
    }
    std::exit(1);
}
