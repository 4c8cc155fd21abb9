// The text rules of the configuration lines at the edges that whole files cannot reach: every
// byte value, the letters next to a to z, line feeds inside a text, and number texts that end
// before their buffer does.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>

#include "config/dos_text.h"
#include "support/case_name.h"

namespace {

TEST(LineText, WhiteSpaceIsExactlyBytes9To13And32) {
    // The counter is an int because a char could not get past its own largest value to end the
    // loop. Where char is signed, the upper 128 values arrive as negative numbers, and they must
    // not count as white space either.
    for (int value = 0; value < 256; ++value) {
        const bool expected = (value >= 9 && value <= 13) || value == 32;
        EXPECT_EQ(isWhiteSpace(static_cast<char>(value)), expected) << "byte " << value;
    }
}

// A text's bytes in hexadecimal: stable test parameters that any byte can stand in.
void printBytes(std::string_view text, std::ostream* out) {
    *out << text.size() << " bytes";
    for (const char c : text) {
        // Room for a space, two digits and the terminating zero.
        char hex[4];
        // Without the cast a negative char would be widened with its sign: E0 would become
        // FFFFFFE0 and be cut to " FF".
        std::snprintf(hex, sizeof hex, " %02X", static_cast<unsigned char>(c));
        *out << hex;
    }
}

// Both results are expected from `in` itself; upcasing does not start from the trimmed text.
struct EditCase {
    std::string in;
    std::string trimmed;
    std::string upcased;
};

// gtest finds this overload by the argument's type and uses it to print the parameter.
void PrintTo(const EditCase& c, std::ostream* out) {
    printBytes(c.in, out);
}

class LineEdit : public testing::TestWithParam<EditCase> {};

TEST_P(LineEdit, TrimsAndUpcasesLikeThis) {
    std::string trimmed = GetParam().in;
    trimLine(trimmed);
    EXPECT_EQ(trimmed, GetParam().trimmed);
    std::string upcased = GetParam().in;
    upcaseLine(upcased);
    EXPECT_EQ(upcased, GetParam().upcased);
}

// Trimming touches the two ends only: " a\nb c " keeps its inner line feed and space. Bytes 08,
// 0E, 1F and 21 border the white space values, and @, [, ` and { border the letters, so a range
// that is off by one fails here.
INSTANTIATE_TEST_SUITE_P(
    Texts, LineEdit,
    testing::Values(
        EditCase{"", "", ""}, EditCase{" \t\n\v\f\r", "", " \t\n\v\f\r"},
        EditCase{"\t\n\v\f\r a \t\n\v\f\r", "a", "\t\n\v\f\r A \t\n\v\f\r"},
        EditCase{" a\nb c ", "a\nb c", " A\nB C "}, EditCase{"\x08x\x0E", "\x08x\x0E", "\x08X\x0E"},
        EditCase{"\x1F\x21", "\x1F\x21", "\x1F\x21"},
        EditCase{"\xA0\x85\xFF", "\xA0\x85\xFF", "\xA0\x85\xFF"},
        EditCase{"@AZ[`az{", "@AZ[`az{", "@AZ[`AZ{"},
        EditCase{"\xE0\xE9\xF6\xFE\x80", "\xE0\xE9\xF6\xFE\x80", "\xE0\xE9\xF6\xFE\x80"},
        EditCase{std::string("\0a\0", 3), std::string("\0a\0", 3), std::string("\0A\0", 3)}),
    [](const testing::TestParamInfo<EditCase>& info) { return bytesName(info.param.in); });

struct NumberCase {
    std::string_view text;
    std::int32_t value;
};

void PrintTo(const NumberCase& c, std::ostream* out) {
    printBytes(c.text, out);
}

class DecimalNumber : public testing::TestWithParam<NumberCase> {};

TEST_P(DecimalNumber, ReadsAs) {
    // A copy with a digit behind it, so that reading past the view's end would show.
    const std::string buffer = std::string(GetParam().text) + "9";
    // For "12" the buffer is "129", so an overrun would give 129. The substring is taken from a
    // view because std::string's own substr would copy the digits and lose the 9 behind them.
    EXPECT_EQ(parseDecimal(std::string_view(buffer).substr(0, GetParam().text.size())),
              GetParam().value)
        << "text \"" << GetParam().text << "\"";
}

// Values outside 32 bits stop at the nearest limit. 18446744073709551616 is 2^64, which would wrap
// to 0 in 64-bit arithmetic, and the long runs of zeros show that the value counts, not the number
// of digits. The smallest value is written as -2147483647 - 1 because 2147483648 does not fit an
// int. "\xA0" stands apart from "12" so that the escape does not swallow the digits.
INSTANTIATE_TEST_SUITE_P(
    Texts, DecimalNumber,
    testing::Values(NumberCase{"", 0}, NumberCase{"-", 0}, NumberCase{"+", 0}, NumberCase{"12", 12},
                    NumberCase{"\n\v\f\r\t 12", 12},
                    NumberCase{"\xA0"
                               "12",
                               0},
                    NumberCase{"1 2", 1}, NumberCase{"1\n2", 1}, NumberCase{"--1", 0},
                    NumberCase{"-+1", 0}, NumberCase{"0x1F", 0},
                    NumberCase{"2147483647", 2147483647}, NumberCase{"2147483648", 2147483647},
                    NumberCase{"-2147483647", -2147483647},
                    NumberCase{"-2147483648", -2147483647 - 1},
                    NumberCase{"-2147483649", -2147483647 - 1},
                    NumberCase{"18446744073709551616", 2147483647},
                    NumberCase{"-18446744073709551616", -2147483647 - 1},
                    NumberCase{"000000000000000000000000000002147483647", 2147483647},
                    NumberCase{"-00000000000000000000000000002147483648", -2147483647 - 1}),
    [](const testing::TestParamInfo<NumberCase>& info) { return bytesName(info.param.text); });

}  // namespace
