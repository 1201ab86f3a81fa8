// The helper that starts the programs of the tests, on Windows, run on the
// command interpreter: what a run gives back, and the limits it keeps.
#include "support/program_run.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "support/board.h"

namespace twin::test {

namespace {

using namespace std::chrono_literals;

// A command line for the command interpreter as a launch.
Launch command(const std::string& line) {
  const char* shell = std::getenv("ComSpec");
  return Launch{.exe = shell ? shell : "C:\\windows\\system32\\cmd.exe", .args = {"/c", line}};
}

// A command that never ends by itself.
const char kEndless[] = "for /l %i in (0,0,1) do rem";

}  // namespace

TEST(ProgramRunWin, GivesBackWhatTheRunDid) {
  // A fault plan the test process holds must not reach the run.
  setenv("TWINWARD_FAULT", "1", 1);
  Board b = makeBoard();
  writeFileBytes(b.root + "/marker.txt", "in the board");
  struct Case {
    const char* name;
    Launch launch;
    int exitCode;
    std::string screen;
    std::string errors = {};
  } cases[] = {
      {"its exit status", command("exit 3"), 3, ""},
      {"standard output and error apart", command("echo out& echo err>&2"), 0, "out\r\n", "err\r\n"},
      {"the test clock, no fault plan, a variable of its own",
       [] {
         Launch l = command("echo %TWINWARD_FAKE_TIME%/%TWINWARD_FAULT%/%TWIN_TEST_SET%");
         l.env = {{"TWIN_TEST_SET", "set"}};
         return l;
       }(),
       0, "1994-09-06 19:00:00.00/%TWINWARD_FAULT%/set\r\n"},
      {"its standard input",
       [] {
         Launch l = command("more");
         l.input = "line 1\r\nline 2\r\n";
         return l;
       }(),
       0, "line 1\r\nline 2\r\n"},
      {"its folder",
       [&] {
         Launch l = command("type marker.txt");
         l.dir = b.root;
         return l;
       }(),
       0, "in the board"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = runProgram(c.launch);
    EXPECT_EQ(c.exitCode, r.exitCode);
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(c.screen, r.screen);
    EXPECT_EQ(c.errors, r.errors);
  }
  unsetenv("TWINWARD_FAULT");
  removeBoard(b);
}

TEST(ProgramRunWin, ARunPastItsLimitIsEndedAndFailsTheTest) {
  Launch l = command(kEndless);
  l.limit = 1s;
  const auto start = std::chrono::steady_clock::now();
  RunResult r;
  EXPECT_NONFATAL_FAILURE(r = runProgram(l), "run hung");
  EXPECT_TRUE(r.hung);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

TEST(ProgramRunWin, AProgramThatCannotStartFailsTheTest) {
  RunResult r;
  EXPECT_NONFATAL_FAILURE(r = runProgram(Launch{.exe = "C:\\nonexistent\\program.exe"}), "cannot run");
  EXPECT_EQ(127, r.exitCode);
}

TEST(StartedProgramWin, RunsInTheBackgroundUntilFinished) {
  StartedProgram done = startProgram(command("echo out& exit 4"));
  RunResult r = finishProgram(done);
  EXPECT_EQ(4, r.exitCode);
  EXPECT_EQ("out\r\n", r.screen);
  EXPECT_FALSE(done.running());

  Launch endless = command(kEndless);
  endless.limit = 500ms;
  StartedProgram p = startProgram(endless);
  EXPECT_TRUE(p.running());
  EXPECT_NONFATAL_FAILURE(r = finishProgram(p), "run hung");
  EXPECT_TRUE(r.hung);
  EXPECT_FALSE(p.running());
}

}  // namespace twin::test
