#include "database/memory_ahead.h"

#if defined(__linux__) && defined(__GLIBC__)
#define ZEM10K_MEMORY_AHEAD 1
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#ifdef ZEM10K_MEMORY_AHEAD

namespace {

constexpr std::uint64_t smallestDatabase = 8 * 1024 * 1024;
// How much more the C library takes from the system each time its heap grows.
constexpr int heapStep = 2 * 1024 * 1024;
constexpr std::uintptr_t pageSize = 4096;

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older systems refuse it, and nothing is lost
#endif

// The end of the heap when memory was last taken ahead; null while nothing is taken ahead.
char* takenTo = nullptr;

char* heapEnd() {
    void* const end = sbrk(0);
    return end == reinterpret_cast<void*>(-1) ? nullptr : static_cast<char*>(end);
}

}  // namespace

void startTakingMemoryAhead(std::uint64_t databaseBytes) {
    if (databaseBytes < smallestDatabase || takenTo != nullptr) {
        return;
    }
    takenTo = heapEnd();
    if (takenTo != nullptr) {
        mallopt(M_TOP_PAD, heapStep);
    }
}

void takeMemoryAhead() {
    char* const end = heapEnd();
    if (takenTo == nullptr || end == nullptr || end <= takenTo) {
        return;
    }
    const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(takenTo) & ~(pageSize - 1);
    madvise(reinterpret_cast<void*>(from), reinterpret_cast<std::uintptr_t>(end) - from,
            MADV_POPULATE_WRITE);
    takenTo = end;
}

#else

void startTakingMemoryAhead(std::uint64_t) {}
void takeMemoryAhead() {}

#endif
