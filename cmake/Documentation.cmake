# The manual page and the documents that `cmake --install` puts beside the tool:
#
#   bin/zem10k                        the tool (src/driver); `cmake --install --strip` strips it
#   share/man/man1/zem10k.1.gz        the manual page, not on Windows
#   share/doc/zem10k/README.md
#   share/doc/zem10k/LICENSE
#
# doc/zem10k.1.in is configured with the version and the release date (Release.cmake: a
# release's date from CHANGELOG.md, also that of the Debian changelog), then gzipped without a
# name or time stamp in the gzip header.
include(GNUInstallDirs)

set(ZEM10K_DOC_BINARY_DIR ${PROJECT_BINARY_DIR}/doc)

# The year and holder of the copyright, from LICENSE: for the Debian copyright file and the
# version resource of zem10k.exe.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE copyrightLine REGEX "^Copyright \\(c\\) " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright \\(c\\) " "" ZEM10K_COPYRIGHT "${copyrightLine}")

# Directories that installing creates get 0755 whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# zem10k_gzip(<file>): makes <file>.gz beside <file> in the build tree; the target
# `documentation` depends on it.
add_custom_target(documentation ALL)
function(zem10k_gzip file)
    add_custom_command(OUTPUT ${file}.gz
        COMMAND ${CMAKE_COMMAND} -DGZIP=${ZEM10K_GZIP} -DINPUT=${file} -DOUTPUT=${file}.gz
                -P ${PROJECT_SOURCE_DIR}/cmake/GzipFile.cmake
        DEPENDS ${file} ${PROJECT_SOURCE_DIR}/cmake/GzipFile.cmake
        COMMENT "Compressing ${file}"
        VERBATIM)
    get_filename_component(name ${file} NAME)
    add_custom_target(gzip_${name} DEPENDS ${file}.gz)
    add_dependencies(documentation gzip_${name})
endfunction()

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(NOT WIN32)
    find_program(ZEM10K_GZIP gzip REQUIRED)
    configure_file(${PROJECT_SOURCE_DIR}/doc/zem10k.1.in ${ZEM10K_DOC_BINARY_DIR}/zem10k.1 @ONLY)
    zem10k_gzip(${ZEM10K_DOC_BINARY_DIR}/zem10k.1)
    install(FILES ${ZEM10K_DOC_BINARY_DIR}/zem10k.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
