# Read by cpack once for each generator, with CPACK_GENERATOR naming it: the Debian package
# takes in the install component "debian" (its copyright file and changelog) as well.
if(CPACK_GENERATOR STREQUAL "DEB")
    list(APPEND CPACK_INSTALL_CMAKE_PROJECTS ${CPACK_ZEM10K_DEBIAN_PROJECT})
endif()

# The .deb of a cross build: Depends on libc6 of the newest GLIBC_ version that the program
# needs (Packaging.cmake), as dpkg-shlibdeps would find it in the C library's symbols.
if(CPACK_GENERATOR STREQUAL "DEB" AND DEFINED CPACK_ZEM10K_OBJDUMP)
    execute_process(COMMAND ${CPACK_ZEM10K_OBJDUMP} -p ${CPACK_ZEM10K_PROGRAM}
                    OUTPUT_VARIABLE programHeaders RESULT_VARIABLE status)
    string(REGEX MATCHALL "NEEDED +[^\n]+" needed "${programHeaders}")
    string(REGEX MATCHALL "GLIBC_[0-9.]+" glibcVersions "${programHeaders}")
    if(NOT status EQUAL 0 OR NOT glibcVersions)
        message(FATAL_ERROR "cannot read the GLIBC versions that ${CPACK_ZEM10K_PROGRAM} needs")
    endif()
    foreach(library IN LISTS needed)
        if(NOT library MATCHES "NEEDED +(lib(c|m)\\.so\\.6|ld[-._a-z0-9]*\\.so\\.[0-9]+)$")
            message(FATAL_ERROR "${CPACK_ZEM10K_PROGRAM} needs ${library}: name its package in "
                                "cmake/PackagingPerGenerator.cmake")
        endif()
    endforeach()
    set(newestGlibc 0)
    foreach(version IN LISTS glibcVersions)
        string(REPLACE "GLIBC_" "" version ${version})
        if(version VERSION_GREATER newestGlibc)
            set(newestGlibc ${version})
        endif()
    endforeach()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${newestGlibc})")
endif()
