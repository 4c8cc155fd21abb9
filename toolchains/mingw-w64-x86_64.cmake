# Cross-builds the Windows zem10k.exe with MinGW-w64 (64-bit, POSIX thread model) on a Linux
# host, and runs the built programs under Wine, so that CTest can run the whole test suite on
# the Windows build.
#
# Debian: apt-get install g++-mingw-w64-x86-64-posix wine wine64
#
# Every program is linked statically (-static), so zem10k.exe needs no MinGW DLL beside it.
# Wine runs quietly (WINEDEBUG=-all) in a prefix of its own inside the build directory, so that
# runs do not depend on, or write into, the user's ~/.wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingwTriplet x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${mingwTriplet}-gcc-posix ${mingwTriplet}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${mingwTriplet}-g++-posix ${mingwTriplet}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${mingwTriplet}-windres)

# Libraries and headers come from the MinGW sysroot only; programs that run during the build
# come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${mingwTriplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(ZEM10K_WINE NAMES wine wine64 DOC "Wine, to run the Windows programs of the build")
if(ZEM10K_WINE AND NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
    # The DLL overrides keep Wine from offering to install Mono and Gecko, and from making
    # desktop menu entries, when it sets up the prefix on the first run.
    set(CMAKE_CROSSCOMPILING_EMULATOR
        ${CMAKE_COMMAND} -E env
        WINEDEBUG=-all
        WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix
        WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=d
        ${ZEM10K_WINE})
endif()
