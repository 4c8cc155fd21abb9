// What Windows' lock of a file goes by, for the lock and for the tests that hold it as another
// run would.
#pragma once

#include <string>

// The name of the mutex that stands for the file `name`, the same for every name of the file
// (its final path; its full path as spelt when it cannot be opened).
std::string fileMutexName(const std::string& name);
