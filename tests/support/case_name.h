// The names of the cases of a parameterized test: `caseName`, the last argument of
// INSTANTIATE_TEST_SUITE_P, names each case by its `name` member. A test's name is then the
// same in every build, and CTest lists it as GoogleTest does (tests/CMakeLists.txt: the
// parameter values are left out of the names).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

struct CaseName {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return std::string(info.param.name);
    }
};

inline constexpr CaseName caseName{};

// The name of a case that is nothing but a few bytes: "Bytes" and two hexadecimal digits for
// each byte.
inline std::string bytesName(std::string_view bytes) {
    std::string name = "Bytes";
    for (const char c : bytes) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(c));
        name += hex;
    }
    return name;
}
