# CPack: the release archives of the tool.
#
#   Linux    zem10k-<version>-Linux.tar.gz   bin/zem10k, README.md, LICENSE
#   Windows  zem10k-<version>-win64.zip      zem10k.exe, README.md, LICENSE
#
# Each archive holds one top-level directory of its own name. `cmake --install` is not
# affected: it still installs bin/zem10k alone. The files that only the archives carry are in
# the install component "archive", which a plain install leaves out (EXCLUDE_FROM_ALL) and
# CPack takes in.
set(CPACK_PACKAGE_NAME zem10k)
set(CPACK_PACKAGE_VENDOR "The ZEM10K developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Stores one coloured marker per minefield of the current turn into ZEM's turn database")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_SOURCE_GENERATOR "")

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)

if(WIN32)
    # A Windows user unpacks the archive and runs zem10k.exe from its folder.
    set(CPACK_GENERATOR ZIP)
    install(TARGETS zem10k RUNTIME DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)
    set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};archive;/")
else()
    set(CPACK_GENERATOR TGZ)
    # The project's own install (bin/zem10k, in the default component) and the archive files.
    set(CPACK_INSTALL_CMAKE_PROJECTS
        "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/"
        "${PROJECT_BINARY_DIR};${PROJECT_NAME};archive;/")
endif()

include(CPack)
