// A run whose standard output or standard error is one of the files it reads (`zem10k 3 dir >>
// dir/zem3.db`) would write its own messages into that file. Before anything is read or printed
// (the lock's waiting line included), the run takes its inputs as it found them once for reading
// them (run_inputs.h): the database through its lookup (the same links, the same limits), the
// utility file, and of each colour file only the one that the loader takes, the first of its places
// that opens. Each is known by its device and file number (on Windows volume serial number and file
// index), read without opening it for reading, so that a file that the run may write but not read
// is known too; and when one of them is an open standard output or standard error, the run ends at
// once with status 1 and "zem10k: " + name + " is also the output of this run; nothing was read or
// written" on whichever of the two streams is not an input, or on neither.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "driver/run_inputs.h"
#include "platform/file_identity.h"
#include "platform/platform.h"

struct RunInput {
    std::string name;
    FileIdentity identity;
};

// The files that this run will read and that are there now, in the order the run reads them.
std::vector<RunInput> inputsOfThisRun(const Platform& platform, const RunInputs& inputs);

// Which of `inputs` the streams are: the first input that is either, and whether each stream
// is an input at all.
struct StreamsAsInputs {
    const RunInput* first = nullptr;
    bool outputIsInput = false;
    bool errorsIsInput = false;
};
StreamsAsInputs streamsAsInputs(const std::vector<RunInput>& inputs,
                                const std::optional<FileIdentity>& output,
                                const std::optional<FileIdentity>& errors);

// Ends the process as above when the open standard output or standard error is a regular
// file (on Windows a file on a disk) that is one of the run's inputs.
void refuseInputsThatAreOutput(const Platform& platform, const RunInputs& inputs);
