// The reasons that the system gives in errno, as the save tells them apart.
#include "platform/save_file_system.h"

#include <cerrno>

SaveFileSystem::Opening SaveFileSystem::openingOf(int descriptor, int error) {
    if (descriptor >= 0) {
        return {descriptor, Failure::none};
    }
    return {noFile, error == ENOENT   ? Failure::noSuchFile
                    : error == EEXIST ? Failure::nameTaken
                                      : Failure::other};
}

SaveFileSystem::Written SaveFileSystem::writtenOf(long long result, int error) {
    if (result >= 0) {
        return {static_cast<std::size_t>(result), Failure::none};
    }
    return {0, error == EINTR ? Failure::interrupted : Failure::other};
}
