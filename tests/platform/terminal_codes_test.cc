#include "platform/terminal_codes.h"

#include <gtest/gtest.h>

namespace twin {

TEST(TerminalCodes, SgrOfTextModeColours) {
  struct Case {
    uint8_t fg, bg;
    const char* sgr;
  } cases[] = {
      {7, 0, "\x1b[0;37;40m"},   // LightGray on Black
      {1, 4, "\x1b[0;34;41m"},   // Blue on Red: text-mode and ANSI digits differ
      {8, 7, "\x1b[0;90;47m"},   // DarkGray as a bright colour
      {14, 1, "\x1b[0;93;44m"},  // Yellow on Blue
  };
  for (const Case& c : cases) {
    std::string out;
    appendSgr(out, c.fg, c.bg);
    EXPECT_EQ(c.sgr, out);
  }
}

TEST(TerminalCodes, DecodesOnlyWellFormedUtf8) {
  struct Case {
    std::string bytes;
    long cp;  // -1: refused
  } cases[] = {
      {"A", 'A'},         {"\xc3\xa9", 0xE9},  {"\xe2\x94\x80", 0x2500}, {"\xf0\x9f\x98\x80", 0x1F600},
      {"\xc0\x80", -1},   // overlong NUL
      {"\xed\xa0\x80", -1},  // a surrogate
      {"\xe2\x94", -1},      // cut short
      {"\x80", -1},          // a lone continuation byte
      {"\xf4\x90\x80\x80", -1},  // beyond U+10FFFF
  };
  for (const Case& c : cases) {
    size_t i = 0;
    std::optional<uint32_t> cp = decodeUtf8(c.bytes, i);
    EXPECT_EQ(c.cp, cp ? long(*cp) : -1) << c.bytes;
    EXPECT_EQ(cp ? c.bytes.size() : 0u, i) << c.bytes;
  }
}

TEST(TerminalCodes, TerminalSafeLeavesOnlyPrintableText) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"/bbs/DATA/RESTRICT.CBV", "/bbs/DATA/RESTRICT.CBV"},
      {"a\x1b[2Jb", "a?[2Jb"},
      {"\x07\x7f\r\n", "????"},
      {"\xc2\x9b" "31m", "??31m"},  // C1 CSI as UTF-8
      {"\xc2\xa0\xe2\x94\x80", "\xc2\xa0\xe2\x94\x80"},
      {"\x82\xc4", "??"},  // code page 437 bytes are no UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, terminalSafe(c.in)) << c.in;
}

}  // namespace twin
