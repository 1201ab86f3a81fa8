/*
 * Runs parseNumber over a table of good and bad texts, comparing the value or the error position,
 * and checks that numberOrZero turns each failure into 0.
 */
#include "kit/number_syntax.h"

#include <gtest/gtest.h>

namespace twin {

struct NumberCase {
  const char* text;
  bool ok;
  int32_t value;  // when ok
  int errorPos;   // when not ok
};

// Error positions count from 1, and one past the end means the text stopped too early. 3000000000
// fails at its tenth digit, since 300000000 is already too large to take another; 2147483648 fails
// only after all ten, at 11. Hexadecimal fills 32 bits, so $FFFFFFFF is -1.
const NumberCase kNumberCases[] = {
    {"42", true, 42, 0},
    {"+7", true, 7, 0},
    {"-12", true, -12, 0},
    {"   5", true, 5, 0},
    {"$1F", true, 31, 0},
    {"$1f", true, 31, 0},
    {"$10", true, 16, 0},
    {"$FFFFFFFF", true, -1, 0},
    {"-$1", true, -1, 0},
    {"$000000001", true, 1, 0},
    {"2147483647", true, 2147483647, 0},
    {"-2147483648", true, INT32_MIN, 0},
    {"0", true, 0, 0},
    {"42x", false, 0, 3},
    {"12ab3", false, 0, 3},
    {"", false, 0, 1},
    {"   ", false, 0, 4},
    {"-", false, 0, 2},
    {"+", false, 0, 2},
    {"$", false, 0, 2},
    {"-$", false, 0, 3},
    {"x", false, 0, 1},
    {"5 ", false, 0, 2},
    {"+ 5", false, 0, 2},
    {"$G", false, 0, 2},
    {"1.5", false, 0, 2},
    // Beyond the signed 32-bit range.
    {"2147483648", false, 0, 11},
    {"-2147483649", false, 0, 12},
    {"3000000000", false, 0, 10},
    {"99999999999", false, 0, 10},
    {"$100000000", false, 0, 10},
    {"$123456789", false, 0, 10},
};

TEST(NumberSyntax, ParsesByTheHostRules) {
  for (const NumberCase& c : kNumberCases) {
    SCOPED_TRACE(c.text);
    NumberParse p = parseNumber(c.text);
    EXPECT_EQ(c.ok, p.ok);
    if (c.ok) {
      EXPECT_EQ(c.value, p.value);
    } else {
      EXPECT_EQ(c.errorPos, p.errorPos);
    }
  }
}

// The result does not tell bad or overflowing text from a real 0.
TEST(NumberSyntax, OrZeroGivesZeroForBadText) {
  EXPECT_EQ(0, numberOrZero("abc"));
  EXPECT_EQ(0, numberOrZero(""));
  EXPECT_EQ(12, numberOrZero("12"));
  EXPECT_EQ(0, numberOrZero(std::string(400, '9')));
}

}  // namespace twin
