#include "kit/report_text.h"

#include <gtest/gtest.h>

#include <string>

namespace twin {

TEST(ReportText, CountedTakesTheSingularOnlyForOne) {
  EXPECT_EQ("0 bytes", counted(0, "byte", "bytes"));
  EXPECT_EQ("1 byte", counted(1, "byte", "bytes"));
  EXPECT_EQ("2 more lines", counted(2, "more line", "more lines"));
  EXPECT_EQ("4294967296 headers", counted(4294967296ull, "header", "headers"));
}

// Every line of a dump is as wide as a full one, whatever it holds; bytes
// outside printable ASCII show as '.' and never reach the screen.
TEST(ReportText, DumpColumns) {
  struct Case {
    std::string bytes, hex, chars;
  };
  const std::string full = "0123456789abcdef";
  const Case cases[] = {
      {"", std::string(48, ' '), ""},
      {std::string("A\0", 2), " 41 00" + std::string(42, ' '), "A."},
      {"\x1f \x7e\x7f\x80\xff", " 1f 20 7e 7f 80 ff" + std::string(30, ' '), ". ~..."},
      {full, " 30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66", full},
      {full + "XYZ", " 30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66", full},  // one line's worth only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chars);
    EXPECT_EQ(c.hex, dumpHexColumns(c.bytes));
    EXPECT_EQ(c.chars, dumpCharColumns(c.bytes));
  }
}

}  // namespace twin
