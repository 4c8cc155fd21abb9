// The files that a run reads, named in one place and each found once: the database as its
// lookup finds it (InputFiles::findFile: the directory held, the entry there), the utility file,
// and of each colour file the candidate that the loader takes (config/configuration.h). The
// input-is-output check (input_is_output.h) knows the run's inputs from here, in the order that
// `inReadingOrder` gives, and the loads of run_sequence.cpp read what was found here.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/configuration.h"
#include "platform/held_directory.h"
#include "platform/input_files.h"

struct RunInputs {
    std::string database;
    std::optional<FoundFile> databaseFound;  // none when the lookup found nothing
    std::string utility;
    ConfigurationFiles colourFiles;
};

// Finds every input once, for the names that playerId and gameDirectory give; reads nothing.
RunInputs findRunInputs(InputFiles& files);

// An input as the check knows it: by its entry where its lookup found it, or by its name as its
// load opens it.
struct InputName {
    std::string name;
    const FoundFile* found = nullptr;
};

// The inputs that there are, in the order the run reads them.
std::vector<InputName> inReadingOrder(const RunInputs& inputs);
