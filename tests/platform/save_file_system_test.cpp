// The reasons that the system gives in errno, as the save tells them apart: a missing file, a
// name already taken, an interrupted call (which the save repeats) and every other.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/save_file_system.h"
#include "support/case_name.h"

namespace {

// The system's own file systems' view of the mappings.
struct SystemCalls : SaveFileSystem {
    using SaveFileSystem::openingOf;
    using SaveFileSystem::writtenOf;
};

using Failure = SaveFileSystem::Failure;

struct ReasonCase {
    const char* name;
    long long result;  // what the call returned
    int error;         // its errno
    Failure opening;   // as the opening that gave it
    Failure written;   // as the write that gave it
};

const ReasonCase reasonCases[] = {
    {"Success", 3, 0, Failure::none, Failure::none},
    {"NoSuchFile", -1, ENOENT, Failure::noSuchFile, Failure::other},
    {"NameTaken", -1, EEXIST, Failure::nameTaken, Failure::other},
    {"Interrupted", -1, EINTR, Failure::other, Failure::interrupted},
    {"Refused", -1, EACCES, Failure::other, Failure::other},
    {"InputOutputError", -1, EIO, Failure::other, Failure::other},
};

class SystemReasons : public testing::TestWithParam<ReasonCase> {};

TEST_P(SystemReasons, AreToldApart) {
    const ReasonCase& row = GetParam();
    const SaveFileSystem::Opening opening =
        SystemCalls::openingOf(static_cast<int>(row.result), row.error);
    EXPECT_EQ(opening.failure, row.opening);
    EXPECT_EQ(opening.handle,
              row.result >= 0 ? static_cast<int>(row.result) : SaveFileSystem::noFile);
    const SaveFileSystem::Written written = SystemCalls::writtenOf(row.result, row.error);
    EXPECT_EQ(written.failure, row.written);
    EXPECT_EQ(written.bytes, row.result >= 0 ? static_cast<std::size_t>(row.result) : 0u);
}

INSTANTIATE_TEST_SUITE_P(Errors, SystemReasons, testing::ValuesIn(reasonCases), caseName);

}  // namespace
