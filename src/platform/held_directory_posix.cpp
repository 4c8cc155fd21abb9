// A held directory on POSIX systems: its descriptor, closed when the directory is let go.
#include <unistd.h>

#include <utility>

#include "platform/held_directory.h"

HeldDirectory::HeldDirectory(int descriptor, std::string path)
    : handle(descriptor), directoryPath(std::move(path)) {}

HeldDirectory::~HeldDirectory() {
    if (handle >= 0) {
        ::close(handle);
    }
}
