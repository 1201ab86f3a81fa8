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

}  // namespace twin
