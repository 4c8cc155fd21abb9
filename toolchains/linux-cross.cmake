# The shared part of the toolchain files of the Linux targets other than the build machine's
# (aarch64-linux-gnu.cmake and the others beside this file): each sets, then includes this,
#
#   zem10kTriplet           the GNU triplet of Debian's cross compiler, g++-<triplet>
#   zem10kProcessor         CMAKE_SYSTEM_PROCESSOR
#   zem10kDebianArch        the Debian architecture of the target, for the .deb
#   zem10kQemu              the qemu-user program that runs the target's programs
#   zem10kPackageSystem     the system part of the .tar.gz name: zem10k-<version>-<it>.tar.gz
#
# Libraries and headers come from Debian's cross sysroot /usr/<triplet> alone. Built programs
# run under qemu-user, which finds the target's dynamic loader and libraries in that sysroot
# (-L), so that CTest can run the whole test suite; the tests start the tool the same way
# (tests/support/run_tool.h, targetCommand).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${zem10kProcessor})

find_program(CMAKE_C_COMPILER NAMES ${zem10kTriplet}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${zem10kTriplet}-g++ REQUIRED)

set(ZEM10K_SYSROOT /usr/${zem10kTriplet} CACHE PATH "The target's libraries (Debian's cross sysroot)")
set(CMAKE_FIND_ROOT_PATH ${ZEM10K_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# For the packages (cmake/Packaging.cmake).
set(ZEM10K_DEBIAN_ARCHITECTURE ${zem10kDebianArch} CACHE STRING "Debian architecture of the .deb")
set(ZEM10K_PACKAGE_SYSTEM ${zem10kPackageSystem} CACHE STRING "System part of the .tar.gz's name")
set(ZEM10K_TARGET_TRIPLET ${zem10kTriplet} CACHE STRING "GNU triplet of the target")

find_program(ZEM10K_QEMU NAMES ${zem10kQemu} DOC "qemu-user, to run the programs of the build")
if(ZEM10K_QEMU AND NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${ZEM10K_QEMU} -L ${ZEM10K_SYSROOT})
endif()
