// RESTRICT.CBV as the sysop may leave it: a last line without its line end,
// or with an end-of-file mark straight after the number.  Both programs end
// that line before adding theirs, so each number stays a line of its own,
// and a dry run says so.
#include <gtest/gtest.h>

#include "support/board.h"
#include "support/scenario_boards.h"

namespace twin::test {

TEST(RestrictAppend, BothProgramsEndTheSysopsLastLineFirst) {
  struct Case {
    const char* before;
    const char* said;  // what the dry run says about the file
  } cases[] = {
      {"555-9999", "1 line added (the last line ended first)\n  555-0100    \n"},
      {"555-9999\x1a",
       "1 line added (the end-of-file mark and 0 bytes after it cut off first) (the last line ended first)\n"
       "  555-0100    \n"},
      {"555-9999\r", "1 line added (the last line ended first)\n  555-0100    \n"},
  };
  for (bool lister : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(lister ? "twinroll " : "twinward ") + c.before);
      Board b = makeBoard("RESTRICT=1\r\n");
      writePhoneTwins(b);
      const std::string file = b.dataDir + "/RESTRICT.CBV";
      writeFileBytes(file, c.before);
      const std::string exe = lister ? TWINROLL_EXE : TWINWARD_EXE;
      std::vector<std::string> args = lister ? std::vector<std::string>{} : std::vector<std::string>{"2"};

      args.insert(args.begin(), "--dry-run");
      RunResult dry = runProgram(exe, args, b.root);
      EXPECT_EQ(0, dry.exitCode) << dry.errors;
      EXPECT_NE(std::string::npos, dry.screen.find(file + ": " + c.said)) << dry.screen;
      EXPECT_EQ(c.before, readFileBytes(file));

      args.erase(args.begin());
      RunResult real = runProgram(exe, args, b.root);
      EXPECT_EQ(0, real.exitCode) << real.errors;
      EXPECT_EQ("555-9999\r\n555-0100    \r\n", readFileBytes(file));
      // A second run finds both numbers whole and adds nothing.
      real = runProgram(exe, args, b.root);
      EXPECT_EQ("555-9999\r\n555-0100    \r\n", readFileBytes(file));
      removeBoard(b);
    }
  }
}

}  // namespace twin::test
