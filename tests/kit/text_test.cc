#include "kit/text.h"

#include <gtest/gtest.h>

namespace twin {

TEST(TextHelpers, PartsAndRepeats) {
  EXPECT_EQ("abc", leftPart("abc", 5));
  EXPECT_EQ("", leftPart("abc", 0));
  EXPECT_EQ("ef", rightPart("abcdef", 2));
  EXPECT_EQ("abc", rightPart("abc", 255));
  EXPECT_EQ("", rightPart("abc", 0));
  EXPECT_EQ("", repeatChar(0, 'x'));
  EXPECT_EQ(255u, repeatChar(255, '\xc4').size());
}

TEST(TextHelpers, Trimming) {
  EXPECT_EQ("", trimLeading("   "));
  EXPECT_EQ("", trimTrailing("   "));
  EXPECT_EQ("", trimTrailing(""));
  EXPECT_EQ(std::string("ab\0", 3), trimTrailing(std::string("ab\0", 3)));
  EXPECT_EQ("A B ", trimLeading(" A B "));
  EXPECT_EQ(" A B", trimTrailing(" A B "));
  EXPECT_EQ("a\t", trimTrailing("a\t "));
}

TEST(TextHelpers, UpperCaseTouchesOnlyAsciiLetters) {
  EXPECT_EQ("ABC{}\x84Z", upperCase("abc{}\x84z"));
  EXPECT_EQ("`", upperCase("`"));
}

TEST(TextHelpers, JoinsAreBoundedAt255) {
  EXPECT_EQ(255u, bounded(std::string(300, 'a')).size());
  EXPECT_EQ(255u, upperCase(std::string(300, 'a')).size());
}

}  // namespace twin
