// The number syntax of the command line and the settings: leading spaces,
// an optional sign, decimal digits or "$" and hexadecimal digits, signed
// 32-bit, nothing after the digits.
#pragma once

#include <cstdint>
#include <string_view>

namespace twin {

struct NumberParse {
  bool ok = false;
  int32_t value = 0;
  int errorPos = 0;  // 1-based position of the first character that breaks the rule
};

NumberParse parseNumber(std::string_view s);

// The same syntax, giving 0 for text that does not follow it.
int32_t numberOrZero(std::string_view s);

// The low 16 bits of a number read as a signed host field (a security
// level, a network number): 65537 is 1, 32768 is -32768.
inline int16_t lowSixteenBits(int32_t v) { return int16_t(uint16_t(uint32_t(v) & 0xFFFF)); }

}  // namespace twin
