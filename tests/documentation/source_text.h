// The files of the source tree that the documentation tests read, as text: the documents and
// the sources that they are held to. A file that cannot be read fails the test that asked for
// it and reads as empty.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

inline std::filesystem::path sourceDirectory() {
    return std::filesystem::path(ZEM10K_SOURCE_DIR);
}

inline std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "can't read " << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
