/*
 * Ties one InputFiles handle to an object's lifetime: two constructors open it, readAt passes
 * reads on, and noFile makes the destructor skip the close.
 */
#include "platform/readable_file.h"

ReadableFile::ReadableFile(InputFiles& files, const std::string& name) : system(files) {
    // Opening by name fills only the Opened base; entryIsFile and location keep their initial
    // values.
    static_cast<InputFiles::Opened&>(opened) = files.open(name);
}

ReadableFile::ReadableFile(InputFiles& files, const FoundFile& found)
    : system(files), opened(files.open(found)) {}

ReadableFile::~ReadableFile() {
    if (opened.handle != InputFiles::noFile) {
        system.close(opened.handle);
    }
}

std::optional<std::size_t> ReadableFile::readAt(std::uint64_t offset, void* destination,
                                                std::size_t count) {
    if (opened.handle == InputFiles::noFile) {
        return std::nullopt;
    }
    return system.readAt(opened.handle, offset, destination, count);
}
