// The command lines of the two programs that write the board: a mistyped
// or misplaced option stops the run with the usage before any file is
// opened; numbers with a sign, plain words and --dry-run in its places keep
// their meaning.
#include <gtest/gtest.h>

#include "support/board.h"

namespace twin::test {

namespace {

// What one command line must do on a board where a real check or listing
// writes files.
enum class Outcome {
  Refused,  // exit 2, usage on standard error, no file touched
  DryRun,   // exit 0, nothing changed, the dry-run report
  RealRun,  // exit 0, the board changed
  Stop,     // an orderly stop with this row 12, nothing changed
};

struct LineCase {
  bool lister;
  std::vector<std::string> args;
  Outcome outcome;
  std::string row12 = {};  // for Stop
};

// Two accounts with one phone: a real check mails, twits and restricts.
struct TwinBoard {
  Board board = makeBoard("RESTRICT=1\r\n");
  TwinBoard() {
    writeUsers(board, {makeUser({"Alice", "Alice Smith", "555-0100", "", "pw1", 20}, 1),
                       makeUser({"Bob", "Bob Jones", "555-0100", "", "pw2", 20}, 2)});
  }
  ~TwinBoard() { removeBoard(board); }
  TwinBoard(const TwinBoard&) = delete;
  TwinBoard& operator=(const TwinBoard&) = delete;
};

struct CommandLine : ::testing::TestWithParam<LineCase>, TwinBoard {};
struct RefusedLine : ::testing::Test, TwinBoard {};

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << (c.lister ? "twinroll" : "twinward");
  for (const std::string& a : c.args) *os << " [" << a << "]";
}

const LineCase kLines[] = {
    // Options that do not exist, the DOS habit, and known options out of place.
    {false, {"2", "--dryrun"}, Outcome::Refused},
    {false, {"--dryrun", "2"}, Outcome::Refused},
    {false, {"2", "/dry-run"}, Outcome::Refused},
    {false, {"/N", "2"}, Outcome::Refused},
    {false, {"2", "-n"}, Outcome::Refused},
    {false, {"-x"}, Outcome::Refused},
    {false, {"--"}, Outcome::Refused},
    {false, {"--5"}, Outcome::Refused},
    {false, {"2", "extra", "--dry-run"}, Outcome::Refused},
    {false, {"--dry-run", "2", "--dry-run"}, Outcome::Refused},
    {false, {"--dry-run", "--dry-run", "2"}, Outcome::Refused},
    {false, {"--help", "2"}, Outcome::Refused},
    {false, {"2", "/?"}, Outcome::Refused},
    {false, {"2", "--version"}, Outcome::Refused},
    {true, {"--dryrun"}, Outcome::Refused},
    {true, {"/dry-run"}, Outcome::Refused},
    {true, {"now", "--dry-run"}, Outcome::Refused},
    {true, {"-q"}, Outcome::Refused},
    {true, {"--version", "x"}, Outcome::Refused},
    {true, {"--dry-run", "--force"}, Outcome::Refused},
    // --dry-run before or after the user number; twinroll's first argument.
    {false, {"--dry-run", "2"}, Outcome::DryRun},
    {false, {"2", "--dry-run"}, Outcome::DryRun},
    {false, {"2", "--dry-run", "extra"}, Outcome::DryRun},
    {true, {"--dry-run"}, Outcome::DryRun},
    {true, {"--dry-run", "now"}, Outcome::DryRun},
    // Signed numbers and plain words keep their meaning.
    {false, {"+2"}, Outcome::RealRun},
    {false, {"2", "extra"}, Outcome::RealRun},
    {false, {"2", "-5"}, Outcome::RealRun},
    {true, {"now", "please"}, Outcome::RealRun},
    {true, {"-5"}, Outcome::RealRun},
    {false, {"-5"}, Outcome::Stop, "*** Error: User Number Invalid"},
    {false, {"-$FFFFFFF8"}, Outcome::Stop, "*** Error: User Number Invalid"},
    {false, {"-"}, Outcome::Stop, "*** Error: Numeric Format Incorrect at position 2 (-)"},
    {false, {"/5"}, Outcome::Stop, "*** Error: Numeric Format Incorrect at position 1 (/5)"},
    {false, {"--dry-run", "-5"}, Outcome::Stop, "*** Error: User Number Invalid"},
};

}  // namespace

TEST_P(CommandLine, RefusesWhatIsNotItsOptionAndKeepsTheRest) {
  const LineCase& c = GetParam();
  const char* program = c.lister ? "twinroll" : "twinward";
  FileTree before = snapshotTree(board.root);
  // A refusal must come before the first file operation, which this plan fails.
  std::map<std::string, std::string> env;
  if (c.outcome == Outcome::Refused) env["TWINWARD_FAULT"] = "1:5:p";
  RunResult r = runProgram(c.lister ? TWINROLL_EXE : TWINWARD_EXE, c.args, board.root, env);
  FileTree after = snapshotTree(board.root);
  switch (c.outcome) {
    case Outcome::Refused:
      EXPECT_EQ(2, r.exitCode) << r.errors;
      EXPECT_EQ(0u, r.errors.find(std::string(program) + ": ")) << r.errors;
      EXPECT_NE(std::string::npos, r.errors.find(std::string("usage: ") + program)) << r.errors;
      EXPECT_EQ("", r.screen);
      EXPECT_EQ(before, after);
      break;
    case Outcome::DryRun:
      EXPECT_EQ(0, r.exitCode) << r.errors;
      EXPECT_NE(std::string::npos, r.screen.find("Dry run: no file was changed.")) << r.screen;
      EXPECT_EQ(before, after);
      break;
    case Outcome::RealRun:
      EXPECT_EQ(0, r.exitCode) << r.errors;
      EXPECT_NE(before, after);
      break;
    case Outcome::Stop:
      EXPECT_EQ(2, r.exitCode) << r.errors;
      EXPECT_EQ(c.row12, screenRow(r.screen, 12)) << r.screen;
      EXPECT_EQ(std::string::npos, r.errors.find("usage:")) << r.errors;
      EXPECT_EQ(before, after);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, CommandLine, ::testing::ValuesIn(kLines));

// The refusal names the argument, as text a terminal shows (standard error
// ends its lines in CR LF on Windows).
TEST_F(RefusedLine, NamesTheArgument) {
  auto errors = [&](const char* exe, std::vector<std::string> args) {
    std::string text = runProgram(exe, args, board.root).errors;
    std::erase(text, '\r');
    return text;
  };
  std::string e = errors(TWINWARD_EXE, {"12", "--dryrun"});
  EXPECT_EQ(0u, e.find("twinward: unknown option: --dryrun\nusage: twinward N")) << e;
  e = errors(TWINWARD_EXE, {"12", "x", "--dry-run"});
  EXPECT_EQ(0u, e.find("twinward: option out of place: --dry-run\n")) << e;
  e = errors(TWINROLL_EXE, {"--\x1b[2J"});
  EXPECT_EQ(0u, e.find("twinroll: unknown option: --?[2J\n")) << e;
}

}  // namespace twin::test
