#include "driver/input_is_output.h"

#include <cstdio>
#include <cstdlib>

#include "platform/this_process.h"

// Each is known without reading it, so that a file that the run may write but not read is
// known too: the database by its entry in the directory that its lookup holds, the others by
// their names, as their loads open them. Where finding follows no link (Windows), the
// database's entry may be a link, and an output appended through it writes the file that it
// leads to: that file is known by the database's name as well.
std::vector<RunInput> inputsOfThisRun(const Platform& platform, const RunInputs& inputs) {
    std::vector<RunInput> known;
    for (const InputName& input : inReadingOrder(inputs)) {
        const std::optional<FileIdentity> identity =
            input.found != nullptr ? platform.reading.identityOfEntry(*input.found)
                                   : platform.reading.identityWithoutReading(input.name);
        if (identity) {
            known.push_back({input.name, *identity});
        }
        if (input.found != nullptr) {
            const std::optional<FileIdentity> ledTo =
                platform.reading.identityWithoutReading(input.name);
            if (ledTo && !(identity && ledTo->sameFile(*identity))) {
                known.push_back({input.name, *ledTo});
            }
        }
    }
    return known;
}

StreamsAsInputs streamsAsInputs(const std::vector<RunInput>& inputs,
                                const std::optional<FileIdentity>& output,
                                const std::optional<FileIdentity>& errors) {
    StreamsAsInputs found;
    for (const RunInput& input : inputs) {
        const bool isOutput = output && input.identity.sameFile(*output);
        const bool isErrors = errors && input.identity.sameFile(*errors);
        // The pointer leads into the caller's vector, which must outlive the result and stay
        // unchanged.
        if ((isOutput || isErrors) && found.first == nullptr) {
            found.first = &input;
        }
        // The loop goes on after the first match, because the other stream may be a later input.
        found.outputIsInput = found.outputIsInput || isOutput;
        found.errorsIsInput = found.errorsIsInput || isErrors;
    }
    return found;
}

void refuseInputsThatAreOutput(const Platform& platform, const RunInputs& inputs) {
    const std::optional<FileIdentity> output = standardStreamFile(1);
    const std::optional<FileIdentity> errors = standardStreamFile(2);
    if (!output && !errors) {
        return;
    }
    const std::vector<RunInput> known = inputsOfThisRun(platform, inputs);
    const StreamsAsInputs found = streamsAsInputs(known, output, errors);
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
