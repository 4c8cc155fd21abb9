# One interface target carries the warning and sanitizer options; every target of the
# project links it.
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
