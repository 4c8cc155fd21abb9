# What keeps two builds of one commit byte for byte the same. The compilers put neither time
# nor path into the stripped programs; the MinGW linker would put the time of linking into
# the PE header of every .exe, which --no-insert-timestamp leaves 0. (strip, which CPack runs
# on the packaged zem10k.exe, writes the time that SOURCE_DATE_EPOCH names instead, or else
# the current time.) The packages themselves: see Packaging.cmake.
if(MINGW)
    target_link_options(zem10k_options INTERFACE -Wl,--no-insert-timestamp)
endif()
