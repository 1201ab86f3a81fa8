#include "kit/number_syntax.h"

namespace twin {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

NumberParse fail(size_t index) { return NumberParse{false, 0, int(index) + 1}; }

}  // namespace

// Parses s; on failure errorPos is the 1-based position of the offending
// character, or the position just after the text when it ends too early.
NumberParse parseNumber(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  uint32_t bits = 0;
  if (i < s.size() && s[i] == '$') {
    ++i;
    if (i >= s.size()) return fail(i);
    for (; i < s.size(); ++i) {
      int d = hexDigit(s[i]);
      if (d < 0) return fail(i);
      if (bits >= 0x10000000u) return fail(i);  // this digit would carry past 32 bits
      bits = bits * 16 + uint32_t(d);
    }
  } else {
    if (i >= s.size()) return fail(i);
    uint64_t value = 0;
    for (; i < s.size(); ++i) {
      char c = s[i];
      if (c < '0' || c > '9') return fail(i);
      if (value >= 268435456u) return fail(i);
      value = value * 10 + uint64_t(c - '0');
    }
    uint64_t limit = negative ? 2147483648u : 2147483647u;
    if (value > limit) return fail(i);
    bits = uint32_t(value);
  }
  if (negative) bits = 0u - bits;
  return NumberParse{true, int32_t(bits), 0};
}

int32_t numberOrZero(std::string_view s) {
  NumberParse p = parseNumber(s);
  return p.ok ? p.value : 0;
}

}  // namespace twin
