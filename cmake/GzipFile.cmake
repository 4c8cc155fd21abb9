# Compresses one file the way Debian wants it for documents and manual pages: best compression,
# and no file name or time stamp in the gzip header, so that the bytes depend on the content
# alone.
#
#   cmake -DGZIP=<gzip> -DINPUT=<file> -DOUTPUT=<file.gz> -P GzipFile.cmake
execute_process(COMMAND ${GZIP} -9 -n -c ${INPUT}
                OUTPUT_FILE ${OUTPUT}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    file(REMOVE ${OUTPUT})
    message(FATAL_ERROR "${GZIP} failed on ${INPUT}: ${status}")
endif()
