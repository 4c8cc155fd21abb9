/*
 * Swaps a descriptor for a file with dup2 and back again; the duplicate handed to the caller must
 * go to restoreStream exactly once, since that closes it.
 */
#include "support/output_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

int redirectStream(int stream, const std::string& path) {
    const int saved = ::dup(stream);
    const int capture = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (saved < 0 || capture < 0 || ::dup2(capture, stream) < 0) {
        throw std::runtime_error("cannot capture descriptor " + std::to_string(stream));
    }
    ::close(capture);
    return saved;
}

void restoreStream(int stream, int saved) {
    ::dup2(saved, stream);
    ::close(saved);
}
