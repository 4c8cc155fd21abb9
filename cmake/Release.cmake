# Which build this is: a release, or a build between two releases. CHANGELOG.md decides
# (HACKING.md, "Releases"):
#
#   ## [1.1.0] - 2026-12-28   at its top: the release 1.1.0 of that day; the project version
#                             in CMakeLists.txt must be 1.1.0
#   ## [Unreleased]           at its top: a build between releases; it names itself
#                             <project version>~dev, and that version must not have been
#                             released yet (no dated heading for it further down)
#
# Sets
#   ZEM10K_VERSION               the version that the manual page, the packages, the Debian
#                                changelog and the version resource of zem10k.exe show
#   ZEM10K_RELEASED              TRUE for a release
#   ZEM10K_RELEASE_DATE          YYYY-MM-DD: the release's date from CHANGELOG.md; between
#                                releases the time SOURCE_DATE_EPOCH names, else today
#   ZEM10K_RELEASE_TIME_RFC2822  the same day (00:00:00 UTC for a release) as the Debian
#                                changelog writes it
# Anything else at the top of CHANGELOG.md stops the configuration.
set(changelog ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
file(STRINGS ${changelog} versionHeadings REGEX "^## \\[")
list(GET versionHeadings 0 topHeading)

set(rfc2822 "%a, %d %b %Y %H:%M:%S +0000")
if(topHeading MATCHES "^## \\[Unreleased\\]$")
    foreach(heading IN LISTS versionHeadings)
        if(heading MATCHES "^## \\[${PROJECT_VERSION}\\] - ")
            message(FATAL_ERROR "CHANGELOG.md: ${PROJECT_VERSION} is released already "
                                "(${heading}); raise the version in CMakeLists.txt")
        endif()
    endforeach()
    set(ZEM10K_RELEASED FALSE)
    set(ZEM10K_VERSION ${PROJECT_VERSION}~dev)
    string(TIMESTAMP ZEM10K_RELEASE_DATE "%Y-%m-%d" UTC)
    string(TIMESTAMP ZEM10K_RELEASE_TIME_RFC2822 "${rfc2822}" UTC)
elseif(topHeading MATCHES "^## \\[([^]]*)\\] - (([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9]))$")
    if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
        message(FATAL_ERROR "CHANGELOG.md's newest release is ${CMAKE_MATCH_1}, the project "
                            "version ${PROJECT_VERSION}: release ${PROJECT_VERSION} there, or "
                            "put an \"## [Unreleased]\" heading on top")
    endif()
    set(ZEM10K_RELEASED TRUE)
    set(ZEM10K_VERSION ${PROJECT_VERSION})
    set(ZEM10K_RELEASE_DATE ${CMAKE_MATCH_2})
    # The seconds since 1970 of that day's start (days from the civil date, proleptic
    # Gregorian), so that string(TIMESTAMP) writes the day in the Debian changelog's form.
    set(year ${CMAKE_MATCH_3})
    math(EXPR month "1${CMAKE_MATCH_4} - 100")  # no leading zero: math() would read octal
    math(EXPR day "1${CMAKE_MATCH_5} - 100")
    if(month LESS_EQUAL 2)
        math(EXPR year "${year} - 1")
        math(EXPR shiftedMonth "${month} + 9")
    else()
        math(EXPR shiftedMonth "${month} - 3")
    endif()
    math(EXPR era "${year} / 400")
    math(EXPR yearOfEra "${year} - ${era} * 400")
    math(EXPR dayOfYear "(153 * ${shiftedMonth} + 2) / 5 + ${day} - 1")
    math(EXPR dayOfEra
         "${yearOfEra} * 365 + ${yearOfEra} / 4 - ${yearOfEra} / 100 + ${dayOfYear}")
    math(EXPR releaseSeconds "(${era} * 146097 + ${dayOfEra} - 719468) * 86400")
    set(savedEpoch "$ENV{SOURCE_DATE_EPOCH}")
    set(ENV{SOURCE_DATE_EPOCH} ${releaseSeconds})
    string(TIMESTAMP checkedDate "%Y-%m-%d" UTC)
    string(TIMESTAMP ZEM10K_RELEASE_TIME_RFC2822 "${rfc2822}" UTC)
    set(ENV{SOURCE_DATE_EPOCH} "${savedEpoch}")
    if(NOT checkedDate STREQUAL ZEM10K_RELEASE_DATE)
        message(FATAL_ERROR "CHANGELOG.md: ${ZEM10K_RELEASE_DATE} is not a date")
    endif()
else()
    message(FATAL_ERROR "CHANGELOG.md begins with \"${topHeading}\": the newest heading is "
                        "\"## [Unreleased]\" or \"## [<version>] - <YYYY-MM-DD>\"")
endif()
message(STATUS "zem10k ${ZEM10K_VERSION} of ${ZEM10K_RELEASE_DATE}")
