# Cross-builds for IBM Z Linux (s390x), a big-endian 64-bit processor, with Debian's cross
# compiler; programs run under qemu-user. On it a value read in the machine's own byte order
# is not the file's little-endian value.
#
# Debian: apt-get install g++-s390x-linux-gnu qemu-user googletest
set(zem10kTriplet s390x-linux-gnu)
set(zem10kProcessor s390x)
set(zem10kDebianArch s390x)
set(zem10kQemu qemu-s390x)
set(zem10kPackageSystem Linux-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
