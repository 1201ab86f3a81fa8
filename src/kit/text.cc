/*
 * Cuts, trims and converts texts; the functions that take a view look at its first kMaxText bytes
 * at most.
 */
#include "kit/text.h"

#include <algorithm>

namespace twin {

Text bounded(std::string s) {
  // Without the test, resize would pad shorter texts with zero bytes.
  if (s.size() > kMaxText) s.resize(kMaxText);
  return s;
}

Text upperCase(std::string_view s) {
  Text r(s.substr(0, kMaxText));
  for (char& c : r) c = char(upperByte(uint8_t(c)));
  return r;
}

Text leftPart(std::string_view s, uint8_t n) {
  return Text(s.substr(0, std::min<size_t>(n, kMaxText)));
}

Text repeatChar(uint8_t n, char c) { return Text(n, c); }

Text trimLeading(std::string_view s) {
  s = s.substr(0, kMaxText);
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return Text(s.substr(i));
}

// The cut comes before the trim: 255 spaces and then a letter give an empty text.
Text trimTrailing(std::string_view s) { return Text(withoutTrailingSpaces(s.substr(0, kMaxText))); }

Text intToText(int32_t v) { return std::to_string(v); }

}  // namespace twin
