// What a part of the program run in-process writes to standard output or standard error, byte
// for byte: the stream's descriptor goes to a file for the time of the action and is put back
// afterwards, also when the action throws (an error exit that a test's fail stop turned into an
// exception, say).
#pragma once

#include <functional>
#include <string>

std::string standardOutputOf(const std::function<void()>& action);
std::string standardErrorOf(const std::function<void()>& action);

// The system's part (output_capture_posix.cpp, output_capture_windows.cpp): `stream` (1 or 2)
// written into the file at `path` from now on; the descriptor that it was before, for
// `restoreStream`.
int redirectStream(int stream, const std::string& path);
void restoreStream(int stream, int saved);
