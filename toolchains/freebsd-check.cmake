# Configures and builds the tool as for FreeBSD with this machine's own compiler and headers,
# to see which branch of the build a POSIX system other than Linux gets: the plain form of the
# save instead of Linux's extras (save_extras_linux.cpp). It proves nothing more. The headers
# and the C library are this machine's (Linux's glibc), so the build checks no FreeBSD call,
# and the program it makes is a Linux program. Tests off: the test support chooses its Linux
# helpers by the system's name, and the tests by the compiler's, so they do not link.
#
#   cmake -S . -B build/freebsd-check -G Ninja -DCMAKE_TOOLCHAIN_FILE=toolchains/freebsd-check.cmake -DBUILD_TESTING=OFF
#   cmake --build build/freebsd-check
set(CMAKE_SYSTEM_NAME FreeBSD)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
find_program(CMAKE_CXX_COMPILER NAMES g++ c++ REQUIRED)
# The programs run during the build, and the libraries and headers, are this machine's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
