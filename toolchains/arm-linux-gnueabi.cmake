# Cross-builds for 32-bit ARM Linux from ARMv5TE on (Debian's armel compiler): linked
# statically, its code runs on every 32-bit ARM Linux whatever its floating point, the ARMv6
# of the first Raspberry Pi and the Pi Zero included (qemu-arm -cpu arm1176 shows it). The
# arm-static preset makes the 32-bit ARM .tar.gz with it; programs run under qemu-user.
#
# Debian: apt-get install g++-arm-linux-gnueabi qemu-user
set(zem10kTriplet arm-linux-gnueabi)
set(zem10kProcessor armv5tel)
set(zem10kDebianArch armel)
set(zem10kQemu qemu-arm)
set(zem10kPackageSystem Linux-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
