// The checker's start-up on small boards: the screen it leaves and its exit
// code for each way a run can end before the scan.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "support/board.h"

namespace twin::test {

namespace {

// Each test gets a fresh board with four accounts, numbered by their place in the user file: 1 is
// plain, 2 carries control bytes in both names, 3 is the one reported as inactive, and 4 has the
// same handle as 1. The destructor removes the board even when an assertion ends the test early.
struct CheckerStart : ::testing::Test {
  Board board = makeBoard();
  CheckerStart() {
    // Bob's real name is split into two literals because a hex escape takes every hex digit that
    // follows: written as one, \x036 would be the single character 6 and the 0x03 byte would be
    // lost.
    writeUsers(board, {makeUser({"Alice", "Alice Smith", "555-0100", "555-0101", "pw1"}, 1),
                       makeUser({"Bob\x1b[31m\x07", "Bob\x03" "6Jones", "555-0200", "", "pw2"}, 2),
                       makeUser({"Gone", "Gone Away", "", "", "", 0}, 3),
                       makeUser({"Alice", "Someone Else", "", "", "x", 10}, 4)});
  }
  ~CheckerStart() override { removeBoard(board); }
};

// Adjacent literals join, so the array has one element, kBanner[0], the whole of the first banner
// row.
const char* const kBanner[] = {
    "    " "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
    "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
    "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
    "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
    "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500",
};

// The box glyph takes three bytes in UTF-8, so it is appended as a string rather than repeated as
// a char: rule(27) is 81 bytes long but 27 columns wide. A count of zero or less gives an empty
// string.
std::string rule(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\u2500";
  return s;
}

}  // namespace

// A run without arguments gets through both configuration files before it stops, so the whole
// frame can be checked without loading an account.
TEST_F(CheckerStart, BannerFrameAndStatusLines) {
  RunResult r = runTwinward(board, {});
  EXPECT_EQ(2, r.exitCode);
  EXPECT_EQ(kBanner[0], screenRow(r.screen, 1));
  EXPECT_EQ(screenRow(r.screen, 1), screenRow(r.screen, 3));
  // The rule has two parts, 27 columns over the status lines and 48 over the account display, with
  // a gap of one column between them.
  EXPECT_EQ("  " + rule(27) + " " + rule(48), screenRow(r.screen, 6));
  EXPECT_EQ(screenRow(r.screen, 6), screenRow(r.screen, 11));
  EXPECT_EQ("   \u2219 Processed SysPaths.Cfg", screenRow(r.screen, 7));
  EXPECT_EQ("   \u2219 Processed TwinWard.Cfg", screenRow(r.screen, 8));
  EXPECT_EQ("*** Error: User Number Must Be Specified.", screenRow(r.screen, 12));
}

// The same message is expected twice, with different prefixes: row12 has it after "*** Error: ",
// errors after "twinward: " and with a line end.
struct EndCase {
  const char* name;
  std::vector<std::string> args;
  std::string row12;
  int exitCode;
  std::string errors;  // standard error
};

TEST_F(CheckerStart, CommandLineAndAccountEnds) {
  // Positions count from 1 and name the first character that does not fit: the x of 42x is at 3.
  // 2147483648 is one above the largest signed 32-bit value; its ten digits are all valid, so the
  // position is 11, just past the end. An ESC byte becomes an arrow glyph on the screen but a
  // question mark on standard error. With four accounts on the board, 5 and 0 are the nearest
  // numbers outside the range.
  const EndCase cases[] = {
      {"letters", {"42x"}, "*** Error: Numeric Format Incorrect at position 3 (42x)", 2,
       "twinward: Numeric Format Incorrect at position 3 (42x)\n"},
      {"too big", {"2147483648"}, "*** Error: Numeric Format Incorrect at position 11 (2147483648)", 2,
       "twinward: Numeric Format Incorrect at position 11 (2147483648)\n"},
      {"empty", {""}, "*** Error: Numeric Format Incorrect at position 1 ()", 2,
       "twinward: Numeric Format Incorrect at position 1 ()\n"},
      {"control bytes", {"1\x1b[2J"}, "*** Error: Numeric Format Incorrect at position 2 (1\xe2\x86\x90[2J)", 2,
       "twinward: Numeric Format Incorrect at position 2 (1?[2J)\n"},
      {"no argument", {}, "*** Error: User Number Must Be Specified.", 2,
       "twinward: User Number Must Be Specified.\n"},
      {"beyond file", {"5"}, "*** Error: User Number Invalid", 2, "twinward: User Number Invalid\n"},
      {"zero", {"0"}, "*** Error: User Number Invalid", 2, "twinward: User Number Invalid\n"},
      // Nothing to check on such an account: a normal end.
      {"inactive", {"3"}, "*** Error: Inactive account.", 0, ""},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = runTwinward(board, c.args);
    EXPECT_EQ(c.exitCode, r.exitCode);
    EXPECT_EQ(c.row12, screenRow(r.screen, 12));
    EXPECT_EQ(c.errors, r.errors);
  }
}

// The account display and the "Loaded" line must already be on the screen when the run stops, so
// the operator sees which account was inactive.
TEST_F(CheckerStart, InactiveAccountIsShownFirst) {
  RunResult r = runTwinward(board, {"3"});
  EXPECT_NE(std::string::npos, screenRow(r.screen, 7).find("Handle:        Gone"));
  EXPECT_NE(std::string::npos, screenRow(r.screen, 9).find("User #3 Loaded"));
}

TEST_F(CheckerStart, HexAndSignedNumbersSelectTheUser) {
  RunResult r = runTwinward(board, {"+2"});
  EXPECT_NE(std::string::npos, screenRow(r.screen, 9).find("User #2 Loaded"));
  // $ marks a hexadecimal number, and a plain word after the number does not stop the run. Account
  // 4 shares its handle with account 1, yet the exit code stays 0.
  r = runTwinward(board, {"$4", "ignored"});
  EXPECT_NE(std::string::npos, screenRow(r.screen, 9).find("User #4 Loaded"));
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ("", r.errors);
}

TEST_F(CheckerStart, UserDisplayMasksThePasswordAndShowsControlBytesAsGlyphs) {
  RunResult r = runTwinward(board, {"2"});
  EXPECT_EQ(0, r.exitCode);
  // ESC is a glyph on the screen, BEL sounds (shows nothing); the 0x03 changes
  // the colour only.
  EXPECT_EQ("   \u2219 Processed SysPaths.Cfg    Handle:        Bob\u2190[31m", screenRow(r.screen, 7));
  // The stored name is Bob, 0x03, 6, Jones: the digit after 0x03 is part of the colour change, so
  // it vanishes along with it.
  EXPECT_EQ("   \u2219 Processed TwinWard.Cfg    Real Name:     BobJones", screenRow(r.screen, 8));
  EXPECT_EQ("   \u2219 User #2 Loaded            Phone Numbers: 555-0200 /", screenRow(r.screen, 9));
  // Eight asterisks stand for the three characters of pw2, so the mask does not show the
  // password's length.
  EXPECT_EQ("   \u2219 Scanning for Dupe Accts.  Password:      ********", screenRow(r.screen, 10));
  EXPECT_EQ(std::string::npos, r.screen.find("pw2"));
  // The cast matters where char is signed: the bytes of the UTF-8 glyphs would be negative there
  // and fail the comparison. int(c) prints a failing byte as a number instead of sending it raw to
  // the terminal.
  for (char c : r.screen) EXPECT_TRUE(uint8_t(c) >= 0x20 || c == '\n') << int(c);
}

TEST_F(CheckerStart, MissingPathRecordGivesThreePlainLines) {
  unlink((board.root + "/SYSPATHS.CFG").c_str());
  // PATH is pointed at a folder that does not exist, so the record cannot be picked up from the
  // caller's own environment.
  RunResult r = runTwinward(board, {"1"}, {{"PATH", "/nonexistent"}});
  EXPECT_EQ(2, r.exitCode);
  EXPECT_EQ("twinward: SYSPATHS.CFG not found!\n", r.errors);
  // The entire output is compared, which also proves that no banner or frame is drawn before the
  // path record is found.
  EXPECT_EQ(
      "SYSPATHS.CFG not found!\n"
      "This program must be run from your \\VBBS directory, or your\n"
      "\\VBBS directory must be in your Path.\n",
      r.screen);
}

TEST_F(CheckerStart, PathRecordFoundOnThePath) {
  std::string sub = board.root + "/elsewhere";
  ASSERT_EQ(0, mkdir(sub.c_str(), 0755));
  // The run starts in the empty subfolder, so SYSPATHS.CFG can only be reached through PATH.
  RunResult r = runProgram(TWINWARD_EXE, {"1"}, sub, {{"PATH", board.root}});
  // The settings are searched on the PATH too, so the run gets as far as the user.
  EXPECT_NE(std::string::npos, screenRow(r.screen, 9).find("User #1 Loaded"));
}

TEST_F(CheckerStart, SettingsFoundOnAPathVariableOfAnyCase) {
  std::string sub = board.root + "/elsewhere";
  ASSERT_EQ(0, mkdir(sub.c_str(), 0755));
  // The settings are moved, not copied: a TWINWARD.CFG left in the board's root could be found
  // there and the test would prove nothing.
  ASSERT_EQ(0, rename((board.root + "/TWINWARD.CFG").c_str(), (sub + "/TWINWARD.CFG").c_str()));
  RunResult r = runTwinward(board, {"1"}, {{"PATH", ""}, {"Path", sub}});
  EXPECT_NE(std::string::npos, screenRow(r.screen, 9).find("User #1 Loaded"));
  // The path record is looked up on PATH only.
  r = runProgram(TWINWARD_EXE, {"1"}, sub, {{"PATH", ""}, {"Path", board.root}});
  EXPECT_NE(std::string::npos, r.screen.find("SYSPATHS.CFG not found!"));
}

TEST_F(CheckerStart, SettingsEnds) {
  // In the third case SETTWITSL is the fourth line of the text but is reported as #3, so the
  // reported number is not simply the physical line. The value 1x comes back as 1X, in upper case.
  struct Case {
    const char* config;
    const char* row12;
  } cases[] = {
      {"HANDLES=NO\r\nNAMES=NO\r\nPHONE=NO\r\nPASSWORDS=NO\r\n", "*** Error: Nothing to do!"},
      {"TWITPHONE=1x\r\n", "*** Error: Numeric Format Incorrect at position 2 (1X)"},
      {"TWITPHONE=1\r\n; a comment\r\n\r\nSETTWITSL=five\r\n",
       "*** Error: Numeric format incorrect on line #3 of TWINWARD.CFG"},
      // The checks of the start-up keys come first, then the SET... lines.
      {"SETTWITCREDITS=x\r\nTWITPHONE=1x\r\n", "*** Error: Numeric Format Incorrect at position 2 (1X)"},
      {"SETTWITCREDITS=x\r\nHANDLES=NO\r\nNAMES=NO\r\nPHONE=NO\r\nPASSWORDS=NO\r\n",
       "*** Error: Nothing to do!"},
  };
  for (const Case& c : cases) {
    // The settings file is replaced on each pass, so no case inherits keys from the one before.
    writeFileBytes(board.root + "/TWINWARD.CFG", c.config);
    RunResult r = runTwinward(board, {"1"});
    EXPECT_EQ(2, r.exitCode);
    EXPECT_EQ(c.row12, screenRow(r.screen, 12));
    // substr(11) cuts off "*** Error: ", which is eleven characters long, and leaves the message
    // that standard error repeats.
    EXPECT_EQ("twinward: " + std::string(c.row12).substr(11) + "\n", r.errors);
  }
  // Missing settings, unlike a missing path record, are reported inside the frame on row 12, as
  // the path record has been read by then.
  unlink((board.root + "/TWINWARD.CFG").c_str());
  RunResult r = runTwinward(board, {"1"}, {{"PATH", "/nonexistent"}});
  EXPECT_EQ("*** Error: TWINWARD.CFG not found!", screenRow(r.screen, 12));
  EXPECT_EQ(2, r.exitCode);
  EXPECT_EQ("twinward: TWINWARD.CFG not found!\n", r.errors);
}

// A bad SET... number stops the run before the account is read: nothing is
// reported as done, mailed, restricted or twitted.
TEST_F(CheckerStart, BadSetNumberStopsBeforeAnythingIsWritten) {
  // Twitting and restricting are switched on and only the fifth line is bad, so a run that went
  // past it would have something to write.
  writeFileBytes(board.root + "/TWINWARD.CFG",
                 "TWITHANDLES=1\r\nTWITALL=YES\r\nRESTRICT=0\r\nSETTWITSL=5\r\nSETTWITCREDITS=lots\r\n");
  std::string users = readFileBytes(board.dataDir + "/USERFILE.DAT");
  // The second run has no user number, and the settings error must still be the one shown: it
  // comes before the check of the argument.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"1"}, std::vector<std::string>{}}) {
    RunResult r = runTwinward(board, args);
    EXPECT_EQ(2, r.exitCode);
    EXPECT_EQ("*** Error: Numeric format incorrect on line #5 of TWINWARD.CFG", screenRow(r.screen, 12));
    EXPECT_EQ("   \u2219 Processed TwinWard.Cfg", screenRow(r.screen, 8));
    EXPECT_EQ("", screenRow(r.screen, 9));  // no account loaded
  }
  EXPECT_EQ(users, readFileBytes(board.dataDir + "/USERFILE.DAT"));
  EXPECT_EQ("", readFileBytes(board.mailDir + "/EMAIL.DAT"));
  EXPECT_EQ("", readFileBytes(board.mailDir + "/EMAIL.BIN"));
  // The names of these work files carry the account number, here the 1 given to the first run.
  EXPECT_FALSE(fileExists(board.workDir + "/S1.DUP"));
  EXPECT_FALSE(fileExists(board.workDir + "/1.DUP"));
  EXPECT_FALSE(fileExists(board.dataDir + "/RESTRICT.CBV"));
}

TEST_F(CheckerStart, ShortPathRecordIsAnInputOutputError) {
  writeFileBytes(board.root + "/SYSPATHS.CFG", std::string(359, ' '));
  RunResult r = runTwinward(board, {"1"});
  // A failed read ends with 1, while the errors in the command line and the settings above end
  // with 2.
  EXPECT_EQ(1, r.exitCode);
  EXPECT_NE(std::string::npos, r.errors.find("I/O error 5 (Input/output error) reading " + board.root + "/SYSPATHS.CFG"));
  // A find result of 0 means that the row starts with this text; what follows it is left open.
  EXPECT_EQ(0u, screenRow(r.screen, 12).find("*** Error: I/O error 5"));
}

}  // namespace twin::test
