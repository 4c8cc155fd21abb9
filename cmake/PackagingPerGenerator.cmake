# Read by cpack once for each generator, with CPACK_GENERATOR naming it: the Debian package
# takes in the install component "debian" (its copyright file and changelog) as well.
if(CPACK_GENERATOR STREQUAL "DEB")
    list(APPEND CPACK_INSTALL_CMAKE_PROJECTS ${CPACK_ZEM10K_DEBIAN_PROJECT})
endif()
