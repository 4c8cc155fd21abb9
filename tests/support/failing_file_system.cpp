#include "support/failing_file_system.h"

#include <cerrno>

namespace {

SaveFileSystem& real() {
    return systemFileSystem();
}

}  // namespace

bool FailingFileSystem::fails(const char* operation) {
    counted.emplace_back(operation);
    if (static_cast<int>(counted.size()) != failing) {
        return false;
    }
    errno = EIO;
    return true;
}

SaveFileSystem::Handle FailingFileSystem::openExisting(const std::string& path) {
    return real().openExisting(path);
}

void FailingFileSystem::closeExisting(Handle file) {
    real().closeExisting(file);
}

bool FailingFileSystem::mayWrite(const std::string& path) {
    return real().mayWrite(path);
}

SaveFileSystem::Handle FailingFileSystem::createExclusive(const std::string& path,
                                                          unsigned permissions) {
    if (fails("create")) {
        return noFile;
    }
    return real().createExclusive(path, permissions);
}

bool FailingFileSystem::copyAttributes(Handle from, Handle to) {
    return real().copyAttributes(from, to);
}

long long FailingFileSystem::writeSome(Handle file, const void* data, std::size_t size) {
    if (fails("write")) {
        // The disk filled up half-way through this write.
        real().writeSome(file, data, size / 2);
        errno = EIO;
        return -1;
    }
    return real().writeSome(file, data, size);
}

void FailingFileSystem::startWriteback(Handle file, std::uint64_t offset, std::uint64_t length) {
    real().startWriteback(file, offset, length);
}

bool FailingFileSystem::syncFile(Handle file) {
    return !fails("sync") && real().syncFile(file);
}

bool FailingFileSystem::closeFile(Handle file) {
    if (fails("close")) {
        real().closeFile(file);
        errno = EIO;
        return false;
    }
    return real().closeFile(file);
}

bool FailingFileSystem::replaceFile(const std::string& from, const std::string& to) {
    return !fails("rename") && real().replaceFile(from, to);
}

bool FailingFileSystem::removeFile(const std::string& path) {
    return real().removeFile(path);
}

void FailingFileSystem::syncDirectory(const std::string& directory) {
    real().syncDirectory(directory);
}

std::size_t FailingFileSystem::nameLimit(const std::string& directory) {
    return real().nameLimit(directory);
}
