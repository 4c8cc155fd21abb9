// How the platform's interfaces name an open file: the system's descriptor (on Windows the C
// runtime's), or `noFile` for none. Every interface that hands out or takes open files
// (InputFiles, SaveFileSystem) derives from this one declaration, so that a class behind both
// (the tests' file systems) has a single Handle and a single noFile, not one of each interface.
#pragma once

struct FileHandles {
    using Handle = int;
    static constexpr Handle noFile = -1;
};
