// Taking the memory of a large database's buffers into use a little ahead of the loader.
//
// The loader keeps every chunk's payload in a buffer of its own, carved out of the heap as the
// turn records are read, so a run takes about the database's size of fresh memory, and each of
// its 4 KiB pages costs a fault of its own when the payload first lands in it. For a database
// of 8 MiB or more, `startTakingMemoryAhead` makes the C library grow its heap in steps of
// 2 MiB instead of 128 KiB, and `takeMemoryAhead`, called after each turn record, takes the
// part of the heap grown since the last call into use in one call to the system instead of one
// fault per page. The step is small enough that the pages are still in the processor's cache
// when the payloads are copied into them (taking the database's whole size at once measured
// no better), and no huge pages are asked for: where the system has none at hand it stalls to
// make them, and a run that comes once a turn meets that stall more often than not.
//
// Only the size of the heap's steps and the time at which pages are first touched change,
// never what any buffer holds or how it grows; the heap grows by at most 2 MiB more than the
// buffers need, which is less than the file's own size. It is done with GNU C library and
// Linux calls alone; elsewhere, and where the heap does not grow (a sanitizer's allocator), it
// does nothing. Failures are passed over: the pages are then taken by their faults as usual.
#pragma once

#include <cstdint>

void startTakingMemoryAhead(std::uint64_t databaseBytes);
void takeMemoryAhead();
