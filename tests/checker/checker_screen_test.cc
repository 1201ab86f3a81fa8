#include "checker/checker_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "kit/text.h"
#include "support/console_rows.h"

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

// The scan reports a record only from the number the last report returned
// on; the records reported must be every one whose figure differs from the
// record before it, also past the count of a file that grew meanwhile.
TEST(ScanScreen, IsReportedAtEveryRecordWhoseFigureChanges) {
  for (int32_t n : {1, 2, 3, 7, 8, 199, 200, 201, 1000, 65537, 1000000}) {
    Console con = makeConsole(OutputMode::Plain, -1);
    ScanScreen screen{con};
    ScanProgress progress = scanProgressOn(screen);
    std::vector<int32_t> reported, changes;
    int32_t reportAt = 1;
    for (int32_t p = 1; p <= n + 3; ++p) {
      if (p == 1 || roundedPercent(p, n) != roundedPercent(p - 1, n)) changes.push_back(p);
      if (p < reportAt) continue;
      reported.push_back(p);
      reportAt = progress.reached(p, n);
      ASSERT_GT(reportAt, p);
    }
    // Every change is reported; past the count every record is.
    for (int32_t p : changes) EXPECT_TRUE(std::find(reported.begin(), reported.end(), p) != reported.end()) << p << " of " << n;
    EXPECT_LE(reported.size(), changes.size() + 3) << n;
    EXPECT_EQ(n + 3, reported.back());
  }
}

}  // namespace twin
