// Console output of the program.
//
// Every message of a run, progress and error alike, goes to standard output in the order in
// which the steps run. Texts are written as raw bytes, so that a time stamp with zero bytes in
// it reaches the console whole.
#pragma once

#include <string_view>

void print(std::string_view text);
void flushOutput();
