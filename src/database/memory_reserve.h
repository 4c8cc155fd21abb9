// Taking the memory for a whole database into use in one piece, before it is loaded.
//
// The loader keeps every chunk's payload in a buffer of its own until the run ends, so a run
// takes about the database's size in memory, in as many pieces as the database has chunks.
// Taken piece by piece, that memory costs one page fault for each 4 KiB page, which on a large
// database costs more than reading it. `reserveMemoryFor` asks the C library, once per process,
// to take that much memory from the system in one piece, and the system to take it into use
// at once, so that the buffers are then carved out of memory that is in use already. It asks
// for no huge pages: where the system has none at hand it stalls to make them, and a run that
// comes once a turn meets that stall far more often than not. It is called once the file is known to be a database, and
// takes no more than the file's own size, whatever the file holds.
//
// Only the size and placement of the program's memory change, never what any buffer holds or
// how it grows. It is done with GNU C library and Linux calls alone: on other systems, for
// databases below 8 MiB (where it costs more than it saves), and in builds that must see every
// buffer's own bounds (the sanitizers, the fuzz targets: ZEM10K_PLAIN_ALLOCATION), it does
// nothing, and each buffer is allocated on its own as usual. Failures are passed over: the
// buffers are then taken as usual.
#pragma once

#include <cstdint>

void reserveMemoryFor(std::uint64_t databaseBytes);
