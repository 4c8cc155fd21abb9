/*
 * Makes a uniquely named directory below the system's temporary directory and removes it with its
 * content on destruction. The members that write and read join a name to that directory and hand
 * over to writeBytes and readBytes, which throw when the file cannot be opened.
 */
#include "support/scratch_directory.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/this_process.h"

ScratchDirectory::ScratchDirectory() {
    static std::atomic<int> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    // The process id keeps test programs that run at once apart, and the counter does so for
    // objects of one process, even when two of them get the same clock reading.
    root = std::filesystem::temp_directory_path() /
           ("zem10k-test-" + std::to_string(processId()) + "-" + std::to_string(stamp) + "-" +
            std::to_string(++counter));
    std::filesystem::create_directories(root);
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    // Without the owner's permissions, which a test may have taken away, the entries could not be
    // listed or removed. Errors go to `ignored`, because a destructor must not throw.
    std::filesystem::permissions(root, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(root, ignored);
}

void ScratchDirectory::write(const std::string& name, const Bytes& bytes) const {
    writeBytes(file(name), bytes);
}

void ScratchDirectory::write(const std::string& name, const std::string& text) const {
    writeBytes(file(name), Bytes(text.begin(), text.end()));
}

Bytes ScratchDirectory::read(const std::string& name) const {
    return readBytes(file(name));
}

bool ScratchDirectory::exists(const std::string& name) const {
    std::error_code ignored;
    // symlink_status looks at the entry itself, so a link whose target is missing still counts as
    // existing.
    return std::filesystem::exists(std::filesystem::symlink_status(root / name, ignored));
}

std::vector<std::string> ScratchDirectory::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
        names.push_back(entry.path().filename().string());
    }
    // The iterator gives entries in no specified order.
    std::sort(names.begin(), names.end());
    return names;
}

Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Also catches a failed open, since writing to such a stream leaves it failed.
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}
