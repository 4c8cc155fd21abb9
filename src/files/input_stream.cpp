/*
 * Turns short reads into a failure that sticks until cleared. The base class checks and records it
 * around readSome, which drains the buffer before going to the file. The position is kept twice,
 * as offset in the base and next in the file stream, and read and seek move both.
 */
#include "files/input_stream.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "base/console.h"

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
    // After a failure a seek is ignored, so clearFailure must come first.
    if (failure) {
        return;
    }
    offset = newPosition;
    moveTo(newPosition);
}

FileInputStream::FileInputStream(InputFiles& files, const std::string& name,
                                 std::string readErrorMessage)
    : FileInputStream(std::make_unique<ReadableFile>(files, name), std::move(readErrorMessage)) {}

FileInputStream::FileInputStream(std::unique_ptr<ReadableFile> openedFile,
                                 std::string readErrorMessage)
    : FileInputStream(*openedFile, std::move(readErrorMessage)) {
    // Moving the pointer leaves the file object where it is, so the reference bound by the
    // delegated constructor stays valid.
    ownFile = std::move(openedFile);
}

FileInputStream::FileInputStream(ReadableFile& openFile, std::string readErrorMessage)
    : InputStream(0), file(openFile), errorMessage(std::move(readErrorMessage)) {
    if (isOpen()) {
        setLength(file.size());
        buffer.resize(blockSize);
    }
}

std::size_t FileInputStream::readFile(std::uint64_t at, std::uint8_t* destination,
                                      std::size_t count) {
    const std::optional<std::size_t> got = file.readAt(at, destination, count);
    if (!got) {
        fail(errorMessage);
    }
    return *got;
}

std::size_t FileInputStream::readSome(void* destination, std::size_t count) {
    auto* out = static_cast<std::uint8_t*>(destination);
    std::size_t done = 0;
    while (done < count) {
        // The first test keeps the unsigned subtraction from wrapping after a seek to before the
        // buffer.
        if (next >= bufferStart && next - bufferStart < buffered) {
            const auto at = static_cast<std::size_t>(next - bufferStart);
            const std::size_t step = std::min(count - done, buffered - at);
            std::memcpy(out + done, buffer.data() + at, step);
            done += step;
            next += step;
            continue;
        }
        const std::size_t wanted = count - done;
        // Judged by what is still missing: of 20000 bytes with 5000 buffered, the other 15000 are
        // below 16384 and go through the buffer.
        if (wanted >= straightReadSize) {
            const std::size_t got = readFile(next, out + done, wanted);
            if (got == 0) {
                break;
            }
            done += got;
            next += got;
            continue;
        }
        bufferStart = next;
        buffered = 0;
        buffered = readFile(next, buffer.data(), buffer.size());
        if (buffered == 0) {
            break;
        }
    }
    return done;
}
