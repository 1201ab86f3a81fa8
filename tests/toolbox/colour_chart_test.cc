#include "toolbox/colour_chart.h"

#include <gtest/gtest.h>

namespace twin {

// On a terminal each name is drawn in the colours it names, and the
// colours are reset after it; in plain text no escape byte goes out.
TEST(ColourChart, NamesDrawnInTheirColoursOnlyOnATerminal) {
  std::string colour = colourChart(true), plain = colourChart(false);
  EXPECT_NE(std::string::npos, colour.find("  ^C1  0x31  \x1b[0;96;40mLightCyan on Black\x1b[0m\n"));
  EXPECT_NE(std::string::npos, colour.find("  ^CC  0x43  \x1b[0;97;41mWhite on Red\x1b[0m\n"));
  EXPECT_NE(std::string::npos, plain.find("  ^CC  0x43  White on Red\n"));
  EXPECT_EQ(std::string::npos, plain.find('\x1b'));
  // Lower-case letters are named once, as their capitals.
  EXPECT_EQ(std::string::npos, plain.find("^Ca"));
}

}  // namespace twin
