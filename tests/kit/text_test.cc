#include "kit/text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace twin {

namespace {

// The last n bytes of a text cut at 255 bytes, for a check beside
// leftPart's.
Text rightPart(std::string_view s, uint8_t n) {
  s = s.substr(0, kMaxText);
  if (n >= s.size()) return Text(s);
  return Text(s.substr(s.size() - n));
}

}  // namespace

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
  // The view keeps what trimTrailing cuts at 255 bytes, and only spaces go.
  const std::string wide = std::string(300, 'x') + "  ";
  EXPECT_EQ(300u, withoutTrailingSpaces(wide).size());
  EXPECT_EQ(255u, trimTrailing(wide).size());
  EXPECT_EQ(std::string("a \0", 3), withoutTrailingSpaces(std::string("a \0 ", 4)));
  EXPECT_EQ("", withoutTrailingSpaces("    "));
}

TEST(TextHelpers, UpperCaseTouchesOnlyAsciiLetters) {
  EXPECT_EQ("ABC{}\x84Z", upperCase("abc{}\x84z"));
  EXPECT_EQ("`", upperCase("`"));
}

// Every byte value in every place of a word, among neighbours that are
// letters, their edges and bytes above 0x7F: the word folds as its bytes.
TEST(TextHelpers, FoldWordFoldsEachByteAsUpperByte) {
  const uint8_t neighbours[] = {'a', 'z', 'A', '`', '{', 0x00, 0x7F, 0x80, 0xE1, 0xFA, 0xFF};
  for (unsigned b = 0; b < 256; ++b)
    for (int at = 0; at < 8; ++at)
      for (uint8_t n : neighbours) {
        uint8_t bytes[8], want[8];
        for (int i = 0; i < 8; ++i) bytes[i] = i == at ? uint8_t(b) : uint8_t(n + i % 2);
        for (int i = 0; i < 8; ++i) want[i] = upperByte(bytes[i]);
        uint64_t w, wantWord;
        std::memcpy(&w, bytes, 8);
        std::memcpy(&wantWord, want, 8);
        ASSERT_EQ(wantWord, foldWord(w)) << b << " at " << at << " among " << int(n);
      }
}

TEST(TextHelpers, JoinsAreBoundedAt255) {
  EXPECT_EQ(255u, bounded(std::string(300, 'a')).size());
  EXPECT_EQ(255u, upperCase(std::string(300, 'a')).size());
}

}  // namespace twin
