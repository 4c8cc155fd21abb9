#include "files/atomic_file.h"

#include "files/temporary_names.h"
#include "platform/this_process.h"

namespace {

constexpr unsigned newFilePermissions = 0664;
// The names tried before a creation gives up, all taken by files of this process id.
constexpr int mostTries = 100;

}  // namespace

AtomicFile::~AtomicFile() {
    discard();
}

bool AtomicFile::create(const FoundFile& target) {
    location = target;
    const HeldDirectory& directory = *location.directory;
    const std::string& base = location.entry;
    // A file created there could be neither renamed nor removed.
    if (saving.appendOnly(directory)) {
        return false;
    }

    const SaveFileSystem::Opening existing = saving.openExisting(directory, base);
    if (!existing.opened() && existing.failure != SaveFileSystem::Failure::noSuchFile) {
        return false;
    }
    const SaveFileSystem::Handle old = existing.handle;
    // The rename would replace even a file that may not be written; refuse it as an open for
    // writing would. Nor is a file written whose rename the system is certain to refuse.
    if (old != SaveFileSystem::noFile &&
        (!saving.mayWrite(directory, base) || !saving.mayReplace(directory, base))) {
        saving.closeExisting(old);
        return false;
    }

    const std::size_t limit = saving.nameLimit(directory);
    static int attempt = 0;
    for (int tries = 0; tries < mostTries && !temporary; ++tries) {
        temporaryEntry = temporaryName(base, processId(), ++attempt, limit);
        saving.setPendingFile(directory, temporaryEntry);
        const SaveFileSystem::Opening created = saving.createExclusive(
            directory, temporaryEntry, old != SaveFileSystem::noFile ? 0600 : newFilePermissions);
        if (created.opened()) {
            temporary.emplace(saving, created.handle);
        } else {
            saving.clearPendingFile();
            if (created.failure != SaveFileSystem::Failure::nameTaken) {
                break;
            }
        }
    }
    if (!temporary) {
        temporaryEntry.clear();
        if (old != SaveFileSystem::noFile) {
            saving.closeExisting(old);
        }
        return false;
    }
    if (old != SaveFileSystem::noFile) {
        const bool copied = saving.copyAttributes(old, temporary->handle());
        saving.closeExisting(old);  // on Windows an open file could not be replaced
        if (!copied) {
            discard();
            return false;
        }
    }
    content.emplace(saving, temporary->handle());
    return true;
}

void AtomicFile::write(const void* data, std::size_t size) {
    // Writing before a successful create, or after finish or discard, counts as a failure.
    if (!content) {
        failure = true;
        return;
    }
    content->write(data, size);
}

void AtomicFile::writeKept(const void* data, std::size_t size) {
    if (!content) {
        failure = true;
        return;
    }
    content->writeKept(data, size);
}

bool AtomicFile::finish() {
    if (finished) {
        return !failed();
    }
    if (content) {
        content->flush();
    }
    bool good = !failed() && temporary && saving.syncFile(temporary->handle());
    if (temporary) {
        good = temporary->close() && good;
        temporary.reset();
    }
    content.reset();
    finished = true;
    if (!good) {
        failure = true;
        discard();
    }
    return good;
}

bool AtomicFile::commit() {
    if (!finish() || temporaryEntry.empty() ||
        !saving.replaceFile(*location.directory, temporaryEntry, location.entry)) {
        failure = true;
        discard();
        return false;
    }
    saving.clearPendingFile();
    temporaryEntry.clear();
    saving.syncDirectory(*location.directory);
    return true;
}

// Whether `entry` is still in the held directory; true unless the system says it is not, so
// that a file that may be there is never passed over in silence.
bool AtomicFile::stillThere(const std::string& entry) {
    const SaveFileSystem::Opening opening = saving.openExisting(*location.directory, entry);
    if (opening.opened()) {
        saving.closeExisting(opening.handle);
        return true;
    }
    return opening.failure != SaveFileSystem::Failure::noSuchFile;
}

void AtomicFile::discard() {
    if (content) {
        content->drop();
        content.reset();
    }
    temporary.reset();
    if (!temporaryEntry.empty()) {
        if (!saving.removeFile(*location.directory, temporaryEntry) && stillThere(temporaryEntry)) {
            leftBehindName = location.shownDirectory + temporaryEntry;
        }
        temporaryEntry.clear();
        saving.clearPendingFile();
    }
}
