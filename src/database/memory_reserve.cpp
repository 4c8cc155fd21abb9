#include "database/memory_reserve.h"

#if defined(__linux__) && defined(__GLIBC__) && !defined(ZEM10K_PLAIN_ALLOCATION)
#define ZEM10K_RESERVE_MEMORY 1
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#endif

#ifdef ZEM10K_RESERVE_MEMORY

namespace {

constexpr std::uint64_t smallestReserved = 8 * 1024 * 1024;
// The C library's setting is an int; beyond this a database is loaded as usual.
constexpr std::uint64_t largestReserved = 1024 * 1024 * 1024;
// The C library's largest setting for the size from which an allocation gets memory of its
// own from the system instead of from the reserved piece.
constexpr int ownMappingFrom = 32 * 1024 * 1024;
// The C library's default of how much more it takes from the system each time it grows.
constexpr int usualGrowth = 128 * 1024;
// What a first allocation asks for, to make the C library grow by the reserve: more than the
// few kilobytes it holds free before the database is loaded.
constexpr std::size_t growingRequest = 1024 * 1024;
constexpr std::uintptr_t hugePage = 2 * 1024 * 1024;

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older systems refuse it, and nothing is lost
#endif

std::uintptr_t hugePageBelow(std::uintptr_t address) {
    return address & ~(hugePage - 1);
}

}  // namespace

void reserveMemoryFor(std::uint64_t databaseBytes) {
    static bool reserved = false;
    if (reserved || databaseBytes < smallestReserved || databaseBytes > largestReserved) {
        return;
    }
    reserved = true;
    // Buffers up to 32 MiB come from the reserved piece, and memory that the program gives
    // back stays with it (it gives back next to nothing before it ends).
    mallopt(M_MMAP_THRESHOLD, ownMappingFrom);
    mallopt(M_TRIM_THRESHOLD, INT32_MAX);
    // The next growth takes the database's size on top of what it needs (never more than the
    // file holds: the size is the file's own, not a length read from it); then the growths are
    // the usual ones again.
    mallopt(M_TOP_PAD, static_cast<int>(databaseBytes));
    auto* const start = static_cast<char*>(sbrk(0));
    // Held in a volatile variable, so that the compiler keeps the allocation.
    void* volatile grow = std::malloc(growingRequest);
    std::free(grow);
    auto* const end = static_cast<char*>(sbrk(0));
    mallopt(M_TOP_PAD, usualGrowth);
    if (start == reinterpret_cast<char*>(-1) || end <= start) {
        return;  // no growth: the buffers are taken as usual
    }
    // The pages that the payloads will fill taken into use now, in one call instead of one
    // fault each.
    const std::uintptr_t first =
        hugePageBelow(reinterpret_cast<std::uintptr_t>(start) + hugePage - 1);
    const std::uintptr_t filled =
        hugePageBelow(reinterpret_cast<std::uintptr_t>(start) + databaseBytes);
    if (filled > first) {
        madvise(reinterpret_cast<void*>(first), filled - first, MADV_POPULATE_WRITE);
    }
}

#else

void reserveMemoryFor(std::uint64_t) {}

#endif
