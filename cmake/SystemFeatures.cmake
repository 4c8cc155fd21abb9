# What the target system has beyond plain POSIX, for src/platform: the save's extras of Linux
# (save_extras_linux.cpp, else the plain form in save_extras_plain.cpp) and the names that differ
# between POSIX systems, each checked and handed to the one small function that uses it as a
# definition of 0 or 1 (ZEM10K_HAVE_...). ZEM10K_PLAIN_POSIX, which the portable preset sets,
# takes the plain form of the save's extras, so that the form a POSIX system without Linux's
# gets is built and tested on Linux too; ZEM10K_REALTIME_SIGNALS off stands in for a system
# without real-time signals (macOS). The tests read the same definitions for their skips.
option(ZEM10K_PLAIN_POSIX "Build the plain POSIX form: none of Linux's extras in the save" OFF)
option(ZEM10K_REALTIME_SIGNALS
    "Use the real-time signals where the system has them; off, build as for a system without" ON)
# The portable preset sets this, so that its build fails, rather than skips the access list's
# test, where the plain form would find no calls for it.
option(ZEM10K_REQUIRE_ACCESS_LISTS
    "Fail the configuration when the plain form finds no POSIX.1e access-list calls" OFF)

include(CheckCXXSymbolExists)
include(CheckStructHasMember)

set(ZEM10K_LINUX_EXTRAS 0)
set(ZEM10K_HAVE_REALTIME_SIGNALS 0)
set(ZEM10K_HAVE_FULLFSYNC 0)
set(ZEM10K_HAVE_STAT_MTIM 0)
set(ZEM10K_HAVE_ACCESS_LISTS 0)
set(ZEM10K_ACCESS_LIST_LIBRARIES "")
if(NOT WIN32)
    if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT ZEM10K_PLAIN_POSIX)
        set(ZEM10K_LINUX_EXTRAS 1)
    endif()
    # macOS has no real-time signals.
    check_cxx_symbol_exists(SIGRTMIN "signal.h" ZEM10K_SIGRTMIN_FOUND)
    if(ZEM10K_SIGRTMIN_FOUND AND ZEM10K_REALTIME_SIGNALS)
        set(ZEM10K_HAVE_REALTIME_SIGNALS 1)
    endif()
    if(NOT ZEM10K_PLAIN_POSIX)
        # macOS syncs to the drive itself only by this fcntl.
        check_cxx_symbol_exists(F_FULLFSYNC "fcntl.h" ZEM10K_F_FULLFSYNC_FOUND)
        if(ZEM10K_F_FULLFSYNC_FOUND)
            set(ZEM10K_HAVE_FULLFSYNC 1)
        endif()
    endif()
    # The plain form keeps the old file's access list through the POSIX.1e calls (acl_get_fd,
    # acl_set_fd), in the C library on a BSD, in libacl on Linux. macOS has the calls with its
    # extended lists alone: ACL_TYPE_ACCESS is no type there that the system takes, and no
    # macro, so the check asks for that macro. Linux's own form copies the list with the
    # extended attributes and links no library for it.
    if(NOT ZEM10K_LINUX_EXTRAS)
        include(CheckCXXSourceCompiles)
        include(CMakePushCheckState)
        set(accessListProgram [[
#include <sys/types.h>
#include <sys/acl.h>
#ifndef ACL_TYPE_ACCESS
#error "no POSIX.1e access lists"
#endif
int main() {
    acl_t list = acl_get_fd(0);
    const int set = acl_set_fd(1, list);
    acl_free(list);
    return set;
}
]])
        cmake_push_check_state(RESET)
        set(CMAKE_REQUIRED_QUIET ON)
        check_cxx_source_compiles("${accessListProgram}" ZEM10K_ACCESS_LISTS_IN_LIBC)
        if(ZEM10K_ACCESS_LISTS_IN_LIBC)
            set(ZEM10K_HAVE_ACCESS_LISTS 1)
        else()
            set(CMAKE_REQUIRED_LIBRARIES acl)
            check_cxx_source_compiles("${accessListProgram}" ZEM10K_ACCESS_LISTS_IN_LIBACL)
            if(ZEM10K_ACCESS_LISTS_IN_LIBACL)
                set(ZEM10K_HAVE_ACCESS_LISTS 1)
                set(ZEM10K_ACCESS_LIST_LIBRARIES acl)
            endif()
        endif()
        cmake_pop_check_state()
        if(ZEM10K_REQUIRE_ACCESS_LISTS AND NOT ZEM10K_HAVE_ACCESS_LISTS)
            message(FATAL_ERROR "ZEM10K_REQUIRE_ACCESS_LISTS: no POSIX.1e access-list calls "
                "(acl_get_fd, acl_set_fd, ACL_TYPE_ACCESS) found; on Debian install libacl1-dev")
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
    "${ZEM10K_HAVE_REALTIME_SIGNALS}, F_FULLFSYNC ${ZEM10K_HAVE_FULLFSYNC}, st_mtim ${ZEM10K_HAVE_STAT_MTIM}, "
    "access lists in the plain form ${ZEM10K_HAVE_ACCESS_LISTS}")

# On a 32-bit POSIX system (32-bit ARM, say) off_t, ino_t and the offsets in a directory listing
# are 32 bits wide unless asked for 64: a database of 2 GiB or more could then not be opened
# nor its size read, and readdir fails where the file system hands out 64-bit positions (ext4's
# hashed directories to a 32-bit program under a 64-bit kernel). Every file of the build takes
# the 64-bit forms; on a 64-bit system they are the only ones and nothing changes.
if(NOT WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    target_compile_definitions(zem10k_options INTERFACE _FILE_OFFSET_BITS=64)
endif()
