/*
 * Runs an action with one descriptor pointed at a scratch file, then puts the descriptor back and
 * returns the file's bytes.
 */
#include "support/output_capture.h"

#include <cstdio>

#include "support/scratch_directory.h"

namespace {

std::string capturedStream(int stream, const std::function<void()>& action) {
    const ScratchDirectory place;
    const std::string path = place.file("captured");
    // Text buffered before the action would otherwise end up in the capture; the later flushes
    // push the action's own text out before the descriptor is restored.
    std::fflush(nullptr);
    const int saved = redirectStream(stream, path);
    try {
        action();
    } catch (...) {
        std::fflush(nullptr);
        restoreStream(stream, saved);
        throw;
    }
    std::fflush(nullptr);
    restoreStream(stream, saved);
    const Bytes bytes = readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

std::string standardOutputOf(const std::function<void()>& action) {
    return capturedStream(1, action);
}

std::string standardErrorOf(const std::function<void()>& action) {
    return capturedStream(2, action);
}
