// The three standard streams, made safe before the run touches any file.
//
// A program started with standard input, output or error closed (`zem10k 3 dir >&-`, a
// launcher that closes them) would hand their numbers to the next files it opens, and text
// meant for the console would land in those files: in the new database, say. Each of the
// three that is closed is therefore opened on the null device first, so no file the program
// opens can take their numbers. On Windows the C runtime holds descriptors 0, 1 and 2 from its
// start whether or not the process got standard handles, so there is nothing to do.
#pragma once

// False when a closed stream could not be put on the null device.
bool openClosedStandardStreams();
