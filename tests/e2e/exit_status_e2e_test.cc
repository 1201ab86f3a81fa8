// How the programs end for the scripts and terminals that run them: the
// exit status, the one line on standard error, and the screen on a real
// terminal of any size.
#include <gtest/gtest.h>
#include <unistd.h>

#include "kit/version.h"
#include "support/board.h"
#include "support/scenario_boards.h"

namespace twin::test {

namespace {

struct ExitStatus : ::testing::Test {
  Board board = makeBoard();
  ExitStatus() {
    writePhoneTwins(board);
  }
  ~ExitStatus() override { removeBoard(board); }
};

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace

TEST_F(ExitStatus, OrderlyStopsOfBothPrograms) {
  struct Case {
    const char* name;
    std::function<void(const Board&)> mutate;
    std::string errors;  // the checker's line; the lister's starts with "twinroll: "
    bool lister = true;  // the lister stops the same way
  } cases[] = {
      {"no path record", [](const Board& b) { unlink((b.root + "/SYSPATHS.CFG").c_str()); },
       "SYSPATHS.CFG not found!"},
      {"no settings", [](const Board& b) { unlink((b.root + "/TWINWARD.CFG").c_str()); },
       "TWINWARD.CFG not found!"},
      {"nothing to do",
       [](const Board& b) { writeFileBytes(b.root + "/TWINWARD.CFG", "HANDLES=NO\nNAMES=NO\nPHONE=NO\nPASSWORDS=NO\n"); },
       "Nothing to do!"},
      {"bad number", [](const Board& b) { writeFileBytes(b.root + "/TWINWARD.CFG", "RESTRICT=1\x03" "2x\r\n"); },
       "Numeric Format Incorrect at position 2 (102X)"},  // as the screen shows it: the mark takes the "0"
      {"no user file", [](const Board& b) { unlink((b.dataDir + "/USERFILE.DAT").c_str()); }, "USERFILE.DAT missing!"},
      {"network missing", [](const Board& b) { writeFileBytes(b.dataDir + "/NETWORKS.LST", "2,1,OTHER\r\n"); },
       "Network #1 Not Found in DATA\\NETWORKS.LST", false},
  };
  const std::map<std::string, std::string> noPath = {{"PATH", "/nonexistent"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board b = makeBoard();
    writeUsers(b, {makeUser({"Alice", "Alice Smith", "555-0100", "", "pw1"}, 1)});
    c.mutate(b);
    RunResult r = runTwinward(b, {"1"}, noPath);
    EXPECT_EQ(2, r.exitCode) << r.screen;
    std::string message = c.errors;
    if (message.find("DATA") != std::string::npos) message.replace(message.find("DATA"), 4, b.dataDir);
    EXPECT_EQ("twinward: " + message + "\n", r.errors);
    if (c.lister) {
      r = runTwinroll(b, noPath);
      EXPECT_EQ(2, r.exitCode) << r.screen;
      EXPECT_EQ("twinroll: " + message + "\n", r.errors);
    }
    removeBoard(b);
  }
}

TEST_F(ExitStatus, FinishedRunsEndWithZeroAndNoLine) {
  RunResult r = runTwinward(board, {"1"});  // a duplicate found
  EXPECT_EQ(0, r.exitCode) << r.screen;
  EXPECT_EQ("", r.errors);
  r = runTwinroll(board);
  EXPECT_EQ(0, r.exitCode) << r.screen;
  EXPECT_EQ("", r.errors);
}

// On the terminal that shows the screen the message is at row 12 already;
// on another terminal the line is written.
TEST_F(ExitStatus, NoErrorLineOnTheScreensOwnTerminal) {
  TerminalRun t = runOnTerminal(TWINWARD_EXE, {}, board.root);
  EXPECT_EQ(2, t.exitCode);
  EXPECT_NE(std::string::npos, t.bytes.find("\x1b[2J"));
  EXPECT_EQ(1u, count(t.bytes, "User Number Must Be Specified."));
  EXPECT_EQ(std::string::npos, t.bytes.find("twinward:"));

  t = runOnTerminal(TWINWARD_EXE, {}, board.root, {}, {.errorsApart = true});
  EXPECT_EQ(2, t.exitCode);
  EXPECT_EQ("twinward: User Number Must Be Specified.\r\n", t.errors);  // the terminal adds the CR

  // A failed file operation: its report only on the screen.
  unlink((board.dataDir + "/NETWORKS.LST").c_str());
  t = runOnTerminal(TWINWARD_EXE, {"1"}, board.root);
  EXPECT_EQ(1, t.exitCode);
  EXPECT_EQ(1u, count(t.bytes, "I/O error 2 (No such file or directory) opening")) << t.bytes;
  t = runOnTerminal(TWINWARD_EXE, {"1"}, board.root, {}, {.errorsApart = true});
  EXPECT_EQ(0u, t.errors.find("I/O error 2 (No such file or directory) opening " + board.dataDir));
}

// A terminal smaller than the screen gets the final screen as plain text.
TEST_F(ExitStatus, SmallTerminalGetsThePlainScreen) {
  struct Case {
    int rows, cols;
    bool live;
  } cases[] = {{25, 80, true}, {24, 80, false}, {25, 79, false}, {50, 132, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
    TerminalRun t = runOnTerminal(TWINROLL_EXE, {}, board.root, {}, {.rows = c.rows, .cols = c.cols});
    EXPECT_EQ(0, t.exitCode);
    EXPECT_EQ(c.live, t.bytes.find('\x1b') != std::string::npos);
    if (!c.live) {
      EXPECT_NE(std::string::npos, t.bytes.find("TwinRoll v1.01 - Duplicate Account Lister\r\n")) << t.bytes;
    }
  }
}

// --help and --version answer on standard output before anything is
// opened, inside a board or outside one.
TEST_F(ExitStatus, HelpAndVersionOpenNothing) {
  struct Case {
    std::string exe;
    const char* program;
  } programs[] = {{TWINWARD_EXE, "twinward"}, {TWINROLL_EXE, "twinroll"}, {TWINHOST_EXE, "twinhost"}};
  // Any file operation through the file layer would fail at once.
  const std::map<std::string, std::string> failFirst = {{"TWINWARD_FAULT", "1:5:p"}};
  for (const Case& p : programs) {
    for (const std::string& dir : {board.root, std::string("/")}) {
      for (const char* option : {"--help", "-h", "-?", "/?", "--version"}) {
        SCOPED_TRACE(std::string(p.program) + " " + option + " in " + dir);
        RunResult r = runProgram(p.exe, {option}, dir, failFirst);
        EXPECT_EQ(0, r.exitCode) << r.errors;
        EXPECT_EQ("", r.errors);
        if (std::string(option) == "--version")
          EXPECT_EQ(std::string(p.program) + " " + kVersion + "\n", r.screen);
        else
          EXPECT_EQ(0u, r.screen.find(std::string("usage: ") + p.program)) << r.screen;
      }
    }
  }
  EXPECT_FALSE(fileExists(board.dataDir + "/TWINROLL.TXT"));
  EXPECT_EQ("", readFileBytes(board.mailDir + "/EMAIL.DAT"));

  // Beside another argument they are refused, and still nothing is opened.
  RunResult r = runProgram(TWINWARD_EXE, {"--help", "1"}, board.root, failFirst);
  EXPECT_EQ(2, r.exitCode);
  EXPECT_EQ(0u, r.errors.find("twinward: option out of place: --help\nusage: twinward")) << r.errors;
  r = runProgram(TWINROLL_EXE, {"--version", "x"}, board.root, failFirst);
  EXPECT_EQ(2, r.exitCode);
  EXPECT_FALSE(fileExists(board.dataDir + "/TWINROLL.TXT"));
}

}  // namespace twin::test
