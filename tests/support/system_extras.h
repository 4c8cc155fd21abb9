// What the platform was built with beyond POSIX (cmake/SystemFeatures.cmake): a test of a
// behaviour that only an extra gives skips, with this reason, where the build has it not (the
// portable preset builds the plain POSIX form on Linux).
#pragma once

constexpr bool linuxExtras = ZEM10K_LINUX_EXTRAS != 0;
constexpr bool realTimeSignals = ZEM10K_HAVE_REALTIME_SIGNALS != 0;
// Whether the save keeps the old file's access list: Linux's form with the extended attributes,
// the plain form through the POSIX.1e calls where the system has them.
constexpr bool accessListsKept = linuxExtras || ZEM10K_HAVE_ACCESS_LISTS != 0;

constexpr const char* withoutLinuxExtras =
    "the plain POSIX build has none of Linux's extras in the save (ZEM10K_PLAIN_POSIX)";
constexpr const char* withoutAccessLists =
    "the plain POSIX build found no POSIX.1e access-list calls (acl_get_fd, acl_set_fd)";
constexpr const char* withoutRealTimeSignals =
    "the build has no real-time signals (ZEM10K_REALTIME_SIGNALS off, or a system without them)";
