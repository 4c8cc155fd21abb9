/*
 * The base class keeps the position and the failure flag, and the memory and file sources move the
 * bytes through readSome and moveTo. A read goes down to readSome, and a returned count below the
 * request becomes the recorded failure. A seek sets the base offset and the source's own position
 * together, so the two stay in step.
 */
#include "database/input_stream.h"

#include <cstring>

std::size_t InputStream::read(void* destination, std::size_t count) {
    if (failure) {
        return 0;
    }
    const std::size_t got = readSome(destination, count);
    offset += got;
    if (got < count) {
        failure = true;
    }
    return got;
}

void InputStream::seek(std::uint64_t newPosition) {
    if (failure) {
        return;
    }
    offset = newPosition;
    moveTo(newPosition);
}

MemoryInputStream::MemoryInputStream(const std::vector<std::uint8_t>& bytes)
    : MemoryInputStream(bytes.data(), bytes.size()) {}

// The bytes are not copied, so they must outlive the stream.
MemoryInputStream::MemoryInputStream(const std::uint8_t* bytes, std::size_t byteCount)
    : InputStream(byteCount), begin(bytes), size(byteCount) {}

std::size_t MemoryInputStream::readSome(void* destination, std::size_t count) {
    // A seek can leave next beyond size; without this test the subtraction below would wrap to a
    // huge count.
    if (next >= size) {
        return 0;
    }
    const std::size_t available = size - static_cast<std::size_t>(next);
    const std::size_t got = count < available ? count : available;
    if (got > 0) {
        std::memcpy(destination, begin + next, got);
    }
    next += got;
    return got;
}

FileInputStream::FileInputStream(const std::string& name) : InputStream(0) {
    file.open(name, std::ios::binary);
    if (!file.is_open()) {
        return;
    }
    file.seekg(0, std::ios::end);
    const std::streamoff end = file.tellg();
    file.clear();
    file.seekg(0, std::ios::beg);
    // tellg gives -1 when it fails, which becomes a length of 0 here.
    setLength(end > 0 ? static_cast<std::uint64_t>(end) : 0);
}

std::size_t FileInputStream::readSome(void* destination, std::size_t count) {
    // Straight from the file buffer, without the formatting layer's per-call state checks: the
    // failure rule is kept by InputStream.
    const std::streamsize got =
        file.rdbuf()->sgetn(static_cast<char*>(destination), static_cast<std::streamsize>(count));
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

void FileInputStream::moveTo(std::uint64_t newPosition) {
    // seekg does nothing while failbit is set.
    file.clear();
    file.seekg(static_cast<std::streamoff>(newPosition), std::ios::beg);
}
