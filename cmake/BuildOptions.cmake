# One interface target carries the warning and sanitizer options; every target of the
# project links it. The release build on Linux also links the C++ runtime in (see below).
add_library(zem10k_options INTERFACE)

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(zem10k_options INTERFACE -Wall -Wextra -Wpedantic)
endif()

if(ZEM10K_SANITIZE)
    target_compile_options(zem10k_options INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(zem10k_options INTERFACE -fsanitize=address,undefined)
endif()

if(ZEM10K_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "ZEM10K_FUZZ needs clang++ (libFuzzer)")
    endif()
    target_compile_options(zem10k_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# A run on a small database takes about 10 ms, and starting the process is much of it: the
# release build of the program on Linux links the C++ runtime in (not the C library: the
# program stays dynamically linked) and optimises across its files at link time, which
# together save about a millisecond a run. It costs size: the stripped program has about
# 257 KB instead of 97 KB.
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND CMAKE_SYSTEM_NAME STREQUAL "Linux"
   AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT ZEM10K_SANITIZE AND NOT ZEM10K_FUZZ)
    include(CheckIPOSupported)
    check_ipo_supported(RESULT ipoSupported LANGUAGES CXX)
    if(ipoSupported)
        set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)
    endif()
    set(ZEM10K_STATIC_RUNTIME ON)
endif()

# A program that runs on any Linux of its processor whatever its C library: every program of
# the build linked statically, as zem10k.exe is. The *-static presets of the other processors
# set it for their .tar.gz (toolchains/linux-cross.cmake).
option(ZEM10K_STATIC "Link every program statically, the C library too" OFF)
if(ZEM10K_STATIC)
    target_link_options(zem10k_options INTERFACE -static)
endif()
