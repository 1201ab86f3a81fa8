// The helper that starts the programs of the tests, run on /bin/sh: what a
// run gives back, and the limits it keeps.
#include "support/program_run.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "support/board.h"

namespace twin::test {

namespace {

using namespace std::chrono_literals;

// A shell script as a launch.
Launch script(const std::string& text) { return Launch{.exe = "/bin/sh", .args = {"-c", text}}; }

// Sets a variable of the test process for the scope.
struct ScopedVariable {
  std::string name;
  ScopedVariable(std::string n, const char* value) : name(std::move(n)) { setenv(name.c_str(), value, 1); }
  ~ScopedVariable() { unsetenv(name.c_str()); }
};

}  // namespace

TEST(ProgramRun, GivesBackWhatTheRunDid) {
  // A fault plan the test process holds must not reach the run.
  ScopedVariable fault("TWINWARD_FAULT", "1");
  ScopedVariable gone("TWIN_TEST_GONE", "there");
  struct Case {
    const char* name;
    Launch launch;
    int exitCode;
    int signal;
    std::string screen;
    std::string errors = {};
  } cases[] = {
      {"its exit status", script("exit 3"), 3, 0, ""},
      {"an exit status that reads like a signal", script("exit 143"), 143, 0, ""},
      {"the signal that ended it", script("kill -TERM $$"), 128 + SIGTERM, SIGTERM, ""},
      {"standard output and error apart", script("echo out; echo err >&2"), 0, 0, "out\n", "err\n"},
      {"the test clock, no fault plan, a variable set and one unset",
       [] {
         Launch l = script("echo \"$TWINWARD_FAKE_TIME|${TWINWARD_FAULT-none}|$TWIN_TEST_SET|${TWIN_TEST_GONE-unset}\"");
         l.env = {{"TWIN_TEST_SET", "set"}, {"TWIN_TEST_GONE", ""}};
         return l;
       }(),
       0, 0, "1994-09-06 19:00:00.00|none|set|unset\n"},
      {"its standard input",
       [] {
         Launch l = script("cat; echo end");
         l.input = std::string("line 1\nline\0 2", 14);
         return l;
       }(),
       0, 0, std::string("line 1\nline\0 2end\n", 18)},
      {"its folder",
       [] {
         Launch l = script("pwd");
         l.dir = "/";
         return l;
       }(),
       0, 0, "/\n"},
      {"a program that cannot start", Launch{.exe = "/nonexistent/program"}, 127, 0, "",
       "test harness: cannot run /nonexistent/program: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = runProgram(c.launch);
    EXPECT_EQ(c.exitCode, r.exitCode);
    EXPECT_EQ(c.signal, r.signal);
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(c.screen, r.screen);
    EXPECT_EQ(c.errors, r.errors);
  }
}

TEST(ProgramRun, ARunPastItsLimitIsKilledAndFailsTheTest) {
  Launch l = script("sleep 60");
  l.limit = 300ms;
  const auto start = std::chrono::steady_clock::now();
  RunResult r;
  EXPECT_NONFATAL_FAILURE(r = runProgram(l), "run hung: /bin/sh");
  EXPECT_TRUE(r.hung);
  EXPECT_EQ(-1, r.exitCode);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(ProgramRun, AChildLeftHoldingStandardOutputDoesNotHoldTheRun) {
  // The run ends at once; what it started keeps the pipe open for a while.
  const auto start = std::chrono::steady_clock::now();
  RunResult r = runProgram(script("sleep 4 & echo started"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ("started\n", r.screen);
}

TEST(StartedProgram, IsHeldStoppedAndFinished) {
  StartedProgram p = startProgram(script("sleep 60"));
  EXPECT_TRUE(p.running());
  EXPECT_TRUE(holdProgram(p, nullptr));
  EXPECT_TRUE(p.running()) << "a held program has not ended";
  RunResult r = stopProgram(p, SIGKILL);
  EXPECT_EQ(SIGKILL, r.signal);
  EXPECT_FALSE(p.running());
  EXPECT_EQ(-1, finishProgram(p).exitCode) << "a program ends once";
}

TEST(StartedProgram, OneThatEndedBeforeItIsHeldGivesItsEnd) {
  StartedProgram p = startProgram(script("echo bye; exit 4"));
  for (int i = 0; i < 5000 && p.running(); ++i) std::this_thread::sleep_for(1ms);
  RunResult end;
  EXPECT_FALSE(holdProgram(p, &end));
  EXPECT_EQ(4, end.exitCode);
  EXPECT_EQ("bye\n", end.screen);
}

TEST(StartedProgram, OutputGoesToItsFilesOrToTheHelpersOwn) {
  // The helper's own files are read into the result and removed.
  StartedProgram own = startProgram(script("echo out; echo err >&2"));
  const std::string ownOut = own.outPath, ownErr = own.errPath;
  RunResult r = finishProgram(own);
  EXPECT_EQ("out\n", r.screen);
  EXPECT_EQ("err\n", r.errors);
  EXPECT_FALSE(fileExists(ownOut));
  EXPECT_FALSE(fileExists(ownErr));
  // A file the test names stays, standard error beside it.
  Board b = makeBoard();
  Launch l = script("echo out; echo err >&2");
  l.outPath = b.root + "/run.out";
  StartedProgram named = startProgram(l);
  r = finishProgram(named);
  EXPECT_EQ("", r.screen);
  EXPECT_EQ("out\n", readFileBytes(b.root + "/run.out"));
  EXPECT_EQ("err\n", readFileBytes(b.root + "/run.out.err"));
  removeBoard(b);
}

}  // namespace twin::test
