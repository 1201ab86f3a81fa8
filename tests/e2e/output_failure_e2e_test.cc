// A screen that cannot be written (standard output on a full disk) does
// not stop the run's work, but the run then ends with the report on
// standard error and exit code 1, never as a success.
#include <gtest/gtest.h>

#include <functional>

#include "support/board.h"
#include "support/scenario_boards.h"

namespace twin::test {

TEST(OutputFailure, AScreenLostToAFullDiskEndsTheRunWithExitCode1) {
  struct Case {
    const char* name;
    std::string exe;
    std::vector<std::string> args;
    std::string errors;
    std::function<void(const Board&)> workDone;
    int exitCode = 1;
  };
  const std::string full = "I/O error 28 (No space left on device) writing standard output\n";
  const Case cases[] = {
      {"checker", TWINWARD_EXE, {"2"}, full,
       [](const Board& b) {
         EXPECT_EQ(2 * 582u, readFileBytes(b.mailDir + "/EMAIL.DAT").size());
         EXPECT_EQ(5, securityLevel(readUsers(b)[1]));
       }},
      {"lister", TWINROLL_EXE, {}, full,
       [](const Board& b) {
         EXPECT_NE(std::string::npos, readFileBytes(b.dataDir + "/TWINROLL.TXT").find("Name:  #1 Alice"));
       }},
      // An orderly stop, whose message the lost screen held: its own line
      // and status come first.
      {"checker stopped by an invalid user number", TWINWARD_EXE, {"9"}, "twinward: User Number Invalid\n" + full,
       nullptr, 2},
      // The dry run's report and the toolbox's listings name the error the
      // disk gave, not a generic one.
      {"checker's dry run", TWINWARD_EXE, {"--dry-run", "2"}, full + full, nullptr},
      {"twinhost users", TWINHOST_EXE, {"users", "."}, "twinhost: " + full, nullptr},
      {"twinhost show", TWINHOST_EXE, {"show", "1", "."}, "twinhost: " + full, nullptr},
      {"twinhost help", TWINHOST_EXE, {"--help"}, "twinhost: " + full, nullptr},
      {"checker's help", TWINWARD_EXE, {"--help"}, full, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board b = makeBoard("TWITHANDLES=1\r\nSETTWITSL=5\r\n");
    writeHandleTwins(b);
    RunResult r = runProgram({.exe = c.exe, .args = c.args, .dir = b.root, .outPath = "/dev/full"});
    EXPECT_EQ(c.exitCode, r.exitCode);
    EXPECT_EQ(c.errors, r.errors);
    if (c.workDone) c.workDone(b);
    removeBoard(b);
  }
}

}  // namespace twin::test
