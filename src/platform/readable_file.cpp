/*
 * Keeps one opening's result for the object's lifetime; reads and the final close go through the
 * same InputFiles, which must outlive it.
 */
#include "platform/readable_file.h"

ReadableFile::ReadableFile(InputFiles& files, const std::string& name) : reading(files) {
    // Opening by name fills only the Opening part; entryIsFile and location keep their initial
    // values.
    static_cast<InputFiles::Opening&>(opened) = files.open(name);
}

ReadableFile::ReadableFile(InputFiles& files, const FoundFile& found)
    : reading(files), opened(files.open(found)) {}

ReadableFile::~ReadableFile() {
    if (opened.handle != InputFiles::noFile) {
        reading.close(opened.handle);
    }
}

std::optional<std::size_t> ReadableFile::readAt(std::uint64_t offset, void* destination,
                                                std::size_t count) {
    if (opened.handle == InputFiles::noFile) {
        return std::nullopt;
    }
    // May come back short: on Windows one call reads at most 1 << 30 bytes.
    return reading.readAt(opened.handle, offset, destination, count);
}
