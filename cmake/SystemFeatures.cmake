# What the target system has beyond plain POSIX, for src/platform: the save's extras of Linux
# (save_extras_linux.cpp, else the plain form in save_extras_posix.cpp) and the names that differ
# between POSIX systems, each checked and handed to the one small function that uses it as a
# definition of 0 or 1 (ZEM10K_HAVE_...). ZEM10K_PLAIN_POSIX, which the portable preset sets,
# takes the plain form of every one that has one, so that the form a POSIX system without them
# gets is built and tested on Linux too; the tests read the same definitions for their skips.
option(ZEM10K_PLAIN_POSIX
    "Build the plain POSIX form: none of Linux's extras in the save, no real-time signals" OFF)

include(CheckCXXSymbolExists)
include(CheckStructHasMember)

set(ZEM10K_LINUX_EXTRAS 0)
set(ZEM10K_HAVE_REALTIME_SIGNALS 0)
set(ZEM10K_HAVE_FULLFSYNC 0)
set(ZEM10K_HAVE_STAT_MTIM 0)
if(NOT WIN32)
    if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT ZEM10K_PLAIN_POSIX)
        set(ZEM10K_LINUX_EXTRAS 1)
    endif()
    if(NOT ZEM10K_PLAIN_POSIX)
        # macOS has no real-time signals.
        check_cxx_symbol_exists(SIGRTMIN "signal.h" ZEM10K_SIGRTMIN_FOUND)
        # macOS syncs to the drive itself only by this fcntl.
        check_cxx_symbol_exists(F_FULLFSYNC "fcntl.h" ZEM10K_F_FULLFSYNC_FOUND)
        if(ZEM10K_SIGRTMIN_FOUND)
            set(ZEM10K_HAVE_REALTIME_SIGNALS 1)
        endif()
        if(ZEM10K_F_FULLFSYNC_FOUND)
            set(ZEM10K_HAVE_FULLFSYNC 1)
        endif()
    endif()
    # POSIX.1-2008 names the times st_mtim and st_ctim; macOS names them st_mtimespec and
    # st_ctimespec. Neither has a plain form without nanoseconds: one of them must be there.
    check_struct_has_member("struct stat" st_mtim "sys/stat.h" ZEM10K_ST_MTIM_FOUND LANGUAGE CXX)
    if(ZEM10K_ST_MTIM_FOUND)
        set(ZEM10K_HAVE_STAT_MTIM 1)
    else()
        check_struct_has_member("struct stat" st_mtimespec "sys/stat.h" ZEM10K_ST_MTIMESPEC_FOUND
            LANGUAGE CXX)
        if(NOT ZEM10K_ST_MTIMESPEC_FOUND)
            message(FATAL_ERROR "struct stat has neither st_mtim nor st_mtimespec on ${CMAKE_SYSTEM_NAME}")
        endif()
    endif()
endif()
message(STATUS "System extras: Linux's ${ZEM10K_LINUX_EXTRAS}, real-time signals "
    "${ZEM10K_HAVE_REALTIME_SIGNALS}, F_FULLFSYNC ${ZEM10K_HAVE_FULLFSYNC}, st_mtim ${ZEM10K_HAVE_STAT_MTIM}")

# On a 32-bit POSIX system (32-bit ARM, say) off_t, ino_t and the offsets in a directory listing
# are 32 bits wide unless asked for 64: a database of 2 GiB or more could then not be opened
# nor its size read, and readdir fails where the file system hands out 64-bit positions (ext4's
# hashed directories to a 32-bit program under a 64-bit kernel). Every file of the build takes
# the 64-bit forms; on a 64-bit system they are the only ones and nothing changes.
if(NOT WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    target_compile_definitions(zem10k_options INTERFACE _FILE_OFFSET_BITS=64)
endif()
