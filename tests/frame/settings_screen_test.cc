#include "frame/settings_screen.h"

#include <gtest/gtest.h>

#include "kit/text.h"
#include "support/console_rows.h"

namespace twin {

// Each failure gets the program's fatal display at row 12, after the
// "Processed" row only once the file got that far; the stop it throws is
// the one settingsStop words for the callers that show no screen.
TEST(SettingsScreen, EachFailureShowsWhereTheRunStopped) {
  using Kind = ConfigFailure::Kind;
  struct Case {
    ConfigFailure failure;
    int processedRow;
    bool processed;
    const char* row12;
  } cases[] = {
      {{.kind = Kind::NotFound}, 8, false, "*** Error: TWINWARD.CFG not found!"},
      {{.kind = Kind::BadNumber, .line = 2, .key = "RESTRICT=", .value = "12X", .position = 3},
       8,
       false,
       "*** Error: Numeric Format Incorrect at position 3 (12X)"},
      {{.kind = Kind::NothingToDo}, 7, true, "*** Error: Nothing to do!"},
      {{.kind = Kind::NothingToDo}, 8, true, "*** Error: Nothing to do!"},
      {{.kind = Kind::BadSetNumber, .line = 4, .key = "SETTWITSL="},
       8,
       true,
       "*** Error: Numeric format incorrect on line #4 of TWINWARD.CFG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row12);
    Console con = makeConsole(OutputMode::Plain, -1);
    const RunStop expected = settingsStop(c.failure);
    try {
      stopForSettings(con, c.failure, c.processedRow);
    } catch (const RunStop& stop) {
      EXPECT_EQ(2, stop.exitCode);
      EXPECT_EQ(expected.exitCode, stop.exitCode);
      EXPECT_EQ(expected.message, stop.message);
    }
    EXPECT_EQ(c.row12, trimTrailing(rowBytes(con, 12)));
    for (int row = 1; row < 12; ++row) {
      bool shown = rowBytes(con, row).find("Processed TwinWard.Cfg") != std::string::npos;
      EXPECT_EQ(c.processed && row == c.processedRow, shown) << "row " << row;
    }
  }
}

}  // namespace twin
