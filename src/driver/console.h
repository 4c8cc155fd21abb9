// Console output of the program.
//
// Every message of a run, progress and error alike, goes to standard output in the order in
// which the steps run. Texts are written as raw bytes, so that a time stamp with zero bytes in
// it reaches the console whole.
//
// A write to standard output that fails (a full disk, a pipe whose reader has gone) is
// remembered for the rest of the run: `outputWritten` tells whether everything printed so far
// has reached standard output, so that the database is only replaced by a run whose player
// saw all of its messages.
#pragma once

#include <string_view>

void print(std::string_view text);
void flushOutput();
// Flushes standard output; true when every write to it so far has succeeded.
bool outputWritten();
