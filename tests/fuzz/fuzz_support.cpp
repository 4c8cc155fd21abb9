/*
 * Stops the process on a broken check, hands out one shared directory, and serialises chunks
 * independently so results can be compared bytewise.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include "base/little_endian.h"

void fuzzCheckFailed(const char* condition, const char* file, int line) {
    // abort() need not flush stdio buffers, so pending output would be lost.
    std::fflush(stdout);
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::abort();
}

const ScratchDirectory& fuzzScratch() {
    static const ScratchDirectory scratch;
    return scratch;
}

Bytes chunkImage(const Chunk& chunk) {
    Bytes image(chunk.tag.begin(), chunk.tag.end());
    // Makes room for size at 4 and count at 8; a 2-byte payload gives 12 bytes.
    image.resize(10);
    storeU32(image.data() + 4, chunk.payload.size());
    storeU16(image.data() + 8, static_cast<std::uint16_t>(chunk.count));
    image.insert(image.end(), chunk.payload.data(), chunk.payload.data() + chunk.payload.size());
    return image;
}
