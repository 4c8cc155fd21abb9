// The small text rules that the configuration lines are read with.
//
// White space is exactly the bytes 9 to 13 and 32; no byte from 0x80 to 0xFF is white space or
// a letter. Decimal numbers skip leading white space, take one optional sign and the digits up
// to the first other character; no digit gives 0, and a value beyond the signed 32-bit range
// gives the nearest limit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

bool isWhiteSpace(char c);
void trimLine(std::string& line);
void upcaseLine(std::string& line);
std::int32_t parseDecimal(std::string_view text);
