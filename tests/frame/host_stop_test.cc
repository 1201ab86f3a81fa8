/*
 * Checks the wrapper that runs one step of the program: orHostStop calls the step, hands its value
 * back when it succeeds, and turns a thrown HostFailure into a RunStop with the message drawn on
 * the console. The tests look at both results, the stop that was caught and the rows left on the
 * screen.
 */
#include "frame/host_stop.h"

#include <gtest/gtest.h>

#include "kit/fatal_display.h"
#include "kit/text.h"
#include "support/console_rows.h"

namespace twin {

namespace {

std::string row(Console& con, int n) { return trimTrailing(rowBytes(con, n)); }

}  // namespace

// Each failure ends the run with exit code 2 and the host's words for
// standard error; only a missing path record shows its three plain lines.
TEST(HostStop, EachFailureGetsItsDisplay) {
  struct Case {
    HostFailure failure;
    int displayRow;
    const char* shown;
  } cases[] = {
      {{HostFailure::Kind::NoPathRecord, "SYSPATHS.CFG not found!"}, 1, "SYSPATHS.CFG not found!"},
      {{HostFailure::Kind::NoUserFile, "USERFILE.DAT missing!"}, 12, "*** Error: USERFILE.DAT missing!"},
      {{HostFailure::Kind::UserNumberInvalid, "User Number Invalid"}, 12, "*** Error: User Number Invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    Console con = makeConsole(OutputMode::Plain, -1);
    try {
      // The return type is written out because a lambda whose body only throws would deduce void,
      // and the wrapper is meant to pass a value through.
      orHostStop(con, [&]() -> int { throw c.failure; });
      ADD_FAILURE() << "the run went on";
    } catch (const RunStop& stop) {
      EXPECT_EQ(2, stop.exitCode);
      EXPECT_EQ(c.failure.message + "\n", errorLine({}, stop.message));
    }
    EXPECT_EQ(c.shown, row(con, c.displayRow));
    if (c.failure.kind == HostFailure::Kind::NoPathRecord) {
      EXPECT_EQ("This program must be run from your \\VBBS directory, or your", row(con, 2));
      EXPECT_EQ("\\VBBS directory must be in your Path.", row(con, 3));
    }
  }
}

TEST(HostStop, ValueOfASuccessfulStepPassesThrough) {
  Console con = makeConsole(OutputMode::Plain, -1);
  EXPECT_EQ(7, orHostStop(con, [] { return 7; }));
  // Row 12 is where two of the failures above appear, so it must stay blank after a success.
  EXPECT_EQ("", row(con, 12));
}

}  // namespace twin
