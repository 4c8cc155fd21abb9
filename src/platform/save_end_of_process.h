// The end of the save as the system's SaveFileSystem does it on every system: through the
// process's clean-up (pending_file.h) and its signals.
#pragma once

#include <string>

#include "platform/held_directory.h"
#include "platform/pending_file.h"
#include "platform/save_file_system.h"

class SaveEndOfProcess : public SaveFileSystem {
  public:
    void setPendingFile(const HeldDirectory& directory, const std::string& entry) override {
        installPendingFileCleanUp();
        ::setPendingFile(directory, entry);
    }
    void clearPendingFile() override { ::clearPendingFile(); }
    void holdEndingSignals() override { ::holdEndingSignals(); }
};
