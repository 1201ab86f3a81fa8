#include "checker/checker_screen.h"

#include <gtest/gtest.h>

#include "kit/text.h"

namespace twin {

TEST(RoundedPercent, RoundsHalfToEven) {
  struct {
    int32_t p, n, want;
  } cases[] = {{1, 8, 12}, {3, 8, 38}, {5, 8, 62}, {7, 8, 88}, {8, 8, 100}, {1, 3, 33},
               {2, 3, 67}, {1, 200, 0}, {3, 200, 2}, {0, 0, 100}};
  for (const auto& c : cases) EXPECT_EQ(c.want, roundedPercent(c.p, c.n)) << c.p << "/" << c.n;
}

TEST(ScanScreen, ShowsTheFigureAndTheCountOnRow12) {
  Console con = makeConsole(OutputMode::Plain, -1);
  clearScreen(con);
  ScanScreen screen{con};
  ScanProgress progress = scanProgressOn(screen);
  progress.started(400);
  for (int32_t p = 1; p <= 3; ++p) progress.reached(p, 400);
  EXPECT_EQ("   \xf9 Total Processed:   1%", trimTrailing(rowBytes(con, 12)));
  progress.matched(1);
  progress.matched(12);
  progress.reached(400, 400);
  EXPECT_EQ("   \xf9 Total Processed: 100%     \xaf\xaf\xaf Duplicates Found: 12",
            trimTrailing(rowBytes(con, 12)));
}

}  // namespace twin
