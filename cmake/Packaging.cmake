# CPack: the release packages of the tool.
#
#   Linux    zem10k-<version>-Linux.tar.gz   the install layout (Documentation.cmake):
#                                            bin/zem10k, share/man/man1/zem10k.1.gz,
#                                            share/doc/zem10k/README.md and LICENSE
#            zem10k_<version>_<arch>.deb     the same under /usr, with
#                                            /usr/share/doc/zem10k/copyright and changelog.gz
#   Windows  zem10k-<version>-win64.zip      zem10k.exe, README.md, LICENSE
#
# Each archive holds one top-level directory of its own name. The files that only the Debian
# package carries are in the install component "debian", the Windows archive's in "archive";
# a plain install leaves both out (EXCLUDE_FROM_ALL), and the generator that needs them takes
# them in (PackagingPerGenerator.cmake).
#
# The packages are the same bytes on every build of one commit when SOURCE_DATE_EPOCH is set
# for the build and for cpack (CPack then gives every file in the package that time), TZ is
# UTC (a .zip stores local times) and the umask is 022; .ci/run checks it.
set(CPACK_PACKAGE_NAME zem10k)
# "1.1.0", or "1.1.0~dev" between releases (Release.cmake): also in the package names.
set(CPACK_PACKAGE_VERSION ${ZEM10K_VERSION})
set(CPACK_PACKAGE_VENDOR "The ZEM10K developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "coloured markers for every minefield of the turn in ZEM's database")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/PackagingPerGenerator.cmake)

set(ZEM10K_PACKAGE_MAINTAINER "The ZEM10K developers <zem10k@example.org>"
    CACHE STRING "Name and mail address of the Debian package's maintainer")

if(WIN32)
    # A Windows user unpacks the archive and runs zem10k.exe from its folder.
    set(CPACK_GENERATOR ZIP)
    install(TARGETS zem10k RUNTIME DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)
    install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
            DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)
    set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};archive;/")
else()
    set(CPACK_GENERATOR TGZ)
    # The project's own install, in the default component.
    set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/")
    set(CPACK_ZEM10K_DEBIAN_PROJECT "${PROJECT_BINARY_DIR};${PROJECT_NAME};debian;/")

    # The Debian package: control fields, and the copyright file and changelog that Debian
    # asks for in /usr/share/doc/<package>. The changelog is made from the version and the
    # release date (Release.cmake); what changed is in CHANGELOG.md.
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ZEM10K_PACKAGE_MAINTAINER})
    set(CPACK_DEBIAN_PACKAGE_SECTION utils)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
    string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
        "zem10k is run after a turn of the game has been unpacked into the game\n"
        "directory and ZEM has taken it into its turn database. It reads the turn's\n"
        "minefields from the utility file, colours each by the race that owns it,\n"
        "stores one marker per minefield in the turn's MARK chunk of ZEM's database\n"
        "and writes the database back, also when there are ten thousand of them.\n"
        "Markers from its own earlier runs are replaced, and every other marker is kept.\n"
        "The database is replaced only by a complete new file.")

    file(READ ${PROJECT_SOURCE_DIR}/LICENSE licenseText)
    # The licence paragraph in the form of a Debian control field: every line indented by
    # one space, empty lines as " .".
    string(REGEX REPLACE "^.*\n\n(Permission is hereby granted)" "\\1" licenseParagraph
           "${licenseText}")
    string(STRIP "${licenseParagraph}" licenseParagraph)
    string(REPLACE "\n\n" "\n.\n" licenseParagraph "${licenseParagraph}")
    string(REPLACE "\n" "\n " licenseParagraph "${licenseParagraph}")
    set(ZEM10K_LICENSE_PARAGRAPH " ${licenseParagraph}")
    configure_file(${PROJECT_SOURCE_DIR}/doc/copyright.in ${ZEM10K_DOC_BINARY_DIR}/copyright
                   @ONLY)
    # Its one entry: the release, of the release's day; or a build between releases.
    if(ZEM10K_RELEASED)
        string(CONCAT ZEM10K_DEBIAN_CHANGE
            "Version ${ZEM10K_VERSION} of zem10k. What changed in it and in every earlier\n"
            "    version is listed in CHANGELOG.md of the source.")
    else()
        string(CONCAT ZEM10K_DEBIAN_CHANGE
            "A build of zem10k between releases, on the way to ${PROJECT_VERSION}; its changes\n"
            "    are listed under \"Unreleased\" in CHANGELOG.md of the source.")
    endif()
    configure_file(${PROJECT_SOURCE_DIR}/doc/changelog.Debian.in
                   ${ZEM10K_DOC_BINARY_DIR}/changelog @ONLY)
    zem10k_gzip(${ZEM10K_DOC_BINARY_DIR}/changelog)
    install(FILES ${ZEM10K_DOC_BINARY_DIR}/copyright ${ZEM10K_DOC_BINARY_DIR}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
endif()

# A build for another Linux processor (toolchains/linux-cross.cmake): the .deb carries the
# target's Debian architecture, and the .tar.gz the processor in its name,
# zem10k-<version>-Linux-aarch64.tar.gz and so on (the statically linked *-static presets make
# it). dpkg-shlibdeps cannot tell the dependency of a foreign program (Debian's cross C library
# is no package of the target's architecture), so the .deb names it itself: libc6 of at least
# the newest symbol version that the program asks of GLIBC, read from it when cpack runs
# (PackagingPerGenerator.cmake); the program needs nothing but the C library (libc, libm and
# the dynamic loader, all of libc6).
if(CMAKE_CROSSCOMPILING AND NOT WIN32 AND DEFINED ZEM10K_DEBIAN_ARCHITECTURE)
    set(CPACK_SYSTEM_NAME ${ZEM10K_PACKAGE_SYSTEM})
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${ZEM10K_DEBIAN_ARCHITECTURE})
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
    set(CPACK_ZEM10K_OBJDUMP ${CMAKE_OBJDUMP})
    set(CPACK_ZEM10K_PROGRAM ${PROJECT_BINARY_DIR}/zem10k)
endif()

include(CPack)
