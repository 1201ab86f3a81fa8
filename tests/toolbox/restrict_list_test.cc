#include "toolbox/restrict_list.h"

#include <gtest/gtest.h>

namespace twin {

// Bytes in, bytes out: each rewrite keeps the lines it keeps byte for byte,
// their own line ends and everything from the end-of-file mark on.
TEST(RestrictText, RewritesKeepWhatTheyKeep) {
  struct Case {
    const char* name;
    std::string before;
    std::string tidy;
    std::string remove555;  // --remove 555-0100
  };
  const Case cases[] = {
      {"CR LF lines with padding", "555-0100    \r\n555-0101    \r\n555-0100    \r\n",
       "555-0100    \r\n555-0101    \r\n", "555-0101    \r\n"},
      {"blank lines, bare LF lines, a repeat without padding",
       "555-0101\n\r\n            \r\n555-0100    \r\n555-0100\n555-0101    \r\n",
       "555-0101\n555-0100    \r\n", "555-0101\n\r\n            \r\n555-0101    \r\n"},
      {"Ctrl-Z at the end", "555-0100    \r\n\r\n555-0100    \r\n\x1a", "555-0100    \r\n\x1a", "\r\n\x1a"},
      {"bytes after the Ctrl-Z are not lines",
       "555-0101\r\n555-0101\r\n\x1a" "555-0100\r\n555-0100\r\n",
       "555-0101\r\n\x1a" "555-0100\r\n555-0100\r\n", ""},
      {"a last line without a line end", "555-0101\r\n555-0100", "555-0101\r\n555-0100", "555-0101\r\n"},
      {"empty", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RestrictText t = parseRestrict(c.before);
    EXPECT_EQ(c.before, restrictBytes(t));
    EXPECT_EQ(c.tidy, restrictBytes(tidyRestrict(t)));
    std::string removed = restrictBytes(removeRestrictNumber(t, "555-0100"));
    if (std::string(c.name) == "bytes after the Ctrl-Z are not lines")
      EXPECT_EQ(c.before, removed);  // nothing before the mark to remove
    else
      EXPECT_EQ(c.remove555, removed);
  }
}

TEST(RestrictText, NumbersAreLinesWithoutTrailingSpaces) {
  RestrictText t = parseRestrict(" 555-0100 \r\n\t\r\n");
  ASSERT_EQ(2u, t.lines.size());
  EXPECT_EQ(" 555-0100", restrictNumber(t.lines[0]));
  EXPECT_EQ("\t", restrictNumber(t.lines[1]));  // only spaces are padding
}

}  // namespace twin
