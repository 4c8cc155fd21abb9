/*
 * Points a C runtime descriptor at a file and back; the returned duplicate stays open until
 * restoreStream closes it.
 */
#include "support/output_capture.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <stdexcept>

int redirectStream(int stream, const std::string& path) {
    const int saved = _dup(stream);
    // Binary mode keeps "\n" one byte, where text mode would store "\r\n".
    const int capture =
        _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (saved < 0 || capture < 0 || _dup2(capture, stream) < 0) {
        throw std::runtime_error("cannot capture descriptor " + std::to_string(stream));
    }
    _close(capture);
    return saved;
}

void restoreStream(int stream, int saved) {
    _dup2(saved, stream);
    _close(saved);
}
