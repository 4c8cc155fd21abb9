# Cross-builds for 32-bit ARM Linux with hardware floating point (Debian's armhf: ARMv7 code,
# Raspberry Pi 2 and later under a 32-bit system) with Debian's cross compiler; programs run
# under qemu-user.
#
# Debian: apt-get install g++-arm-linux-gnueabihf qemu-user googletest
set(zem10kTriplet arm-linux-gnueabihf)
set(zem10kProcessor armv7l)
set(zem10kDebianArch armhf)
set(zem10kQemu qemu-arm)
set(zem10kPackageSystem Linux-armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
