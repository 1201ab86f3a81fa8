// Text helpers.  A text is 0 to 255 bytes of code page 437 held in a
// std::string; it is never assumed to be UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace twin {

using Text = std::string;

constexpr size_t kMaxText = 255;

// Cuts a text at 255 bytes, as every join of texts does.
Text bounded(std::string s);

Text upperCase(std::string_view s);
Text leftPart(std::string_view s, uint8_t n);
Text repeatChar(uint8_t n, char c);
Text trimLeading(std::string_view s);
Text trimTrailing(std::string_view s);
// The bytes of s before its trailing spaces, uncut and uncopied (inline:
// the scans trim fields with it).
inline std::string_view withoutTrailingSpaces(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}
Text intToText(int32_t v);

// Upper-cases a..z of one byte only.
inline uint8_t upperByte(uint8_t c) { return (c >= 'a' && c <= 'z') ? uint8_t(c - 32) : c; }

// Upper-cases the bytes a..z of eight bytes at once, as upperByte does each;
// every other byte, those above 0x7F included, stays as it is.
inline uint64_t foldWord(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  const uint64_t low = w & (0x7F * kOnes);
  const uint64_t atLeastA = low + (0x80 - 'a') * kOnes;    // bit 7: byte >= 'a'
  const uint64_t aboveZ = low + (0x80 - 'z' - 1) * kOnes;  // bit 7: byte > 'z'
  const uint64_t lower = atLeastA & ~aboveZ & ~w & (0x80 * kOnes);
  return w - (lower >> 2);
}

}  // namespace twin
