# Cross-builds for 64-bit ARM Linux (Raspberry Pi 3 and later under a 64-bit system, ARM
# laptops and servers) with Debian's cross compiler; programs run under qemu-user.
#
# Debian: apt-get install g++-aarch64-linux-gnu qemu-user googletest
set(zem10kTriplet aarch64-linux-gnu)
set(zem10kProcessor aarch64)
set(zem10kDebianArch arm64)
set(zem10kQemu qemu-aarch64)
set(zem10kPackageSystem Linux-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
