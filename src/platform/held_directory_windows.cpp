// A held directory on Windows: its path alone, which the system cannot hold open.
#include <utility>

#include "platform/held_directory.h"

HeldDirectory::HeldDirectory(int descriptor, std::string path)
    : handle(descriptor), directoryPath(std::move(path)) {}

HeldDirectory::~HeldDirectory() = default;
