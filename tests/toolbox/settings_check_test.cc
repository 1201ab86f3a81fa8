// twinhost check: what each settings line does, the warnings for lines that
// act otherwise than they read, and the exit status on whole boards.
#include "toolbox/settings_check.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/board.h"
#include "support/board_fixture.h"

namespace twin {
namespace {

using namespace twin::test;

struct LineCase {
  const char* file;
  // Comment lines are not counted, so this can be smaller than the line's place in the file.
  size_t line;  // the kept line to look at, from 1
  Severity severity;
  // A part of the note's text; it must stand in a note of the severity above, so the right words
  // under the wrong severity fail.
  const char* says;
};

// Two of the numbers come from 16-bit wrapping: 70000 - 65536 = 4464 for TWITEXEMPTSL, and 99999 -
// 2 * 65536 = -31073 for SETTWITSL, whose low 16 bits are read as signed. "$10" is hexadecimal,
// hence 16 matches.
const LineCase kLines[] = {
    {"HANDLES=NO", 1, Severity::Note, "handle comparison off"},
    {"handles=no  ", 1, Severity::Note, "handle comparison off"},
    {"HANDLES=N0", 1, Severity::Warning, "\"N0\" is not NO, so handle comparison is on"},
    {"HANDLES= NO", 1, Severity::Warning, "\" NO\" is not NO"},
    {"TWITPHONES=1", 1, Severity::Warning, "unknown key \"TWITPHONES=\""},
    {"TWITPHONE =1", 1, Severity::Warning, "a space before \"=\" makes the key \"TWITPHONE =\" unknown"},
    {"TWITHANDLES=1 ; arm it", 1, Severity::Error,
     "Numeric Format Incorrect at position 2 (1 ; ARM IT): twinward stops here"},
    {"TWITHANDLES=", 1, Severity::Error, "Numeric Format Incorrect at position 1"},
    {"RESTRICT=x", 1, Severity::Error, "twinward and twinroll stop here"},
    {"RESTRICT=$10", 1, Severity::Note, "from 16 phone matches on"},
    {"RESTRICT=0", 1, Severity::Warning, "RESTRICT=0 acts on every run"},
    {"RESTRICT=-1", 1, Severity::Note, "never go to RESTRICT.CBV"},
    {"TWITNAMES=0", 1, Severity::Warning, "TWITNAMES=0 never twits"},
    {"TWITNAMES=2", 1, Severity::Note, "twits from 2 matches of real names on"},
    {"TWITEXEMPTSL=70000", 1, Severity::Warning, "low 16 bits are kept: the level is 4464"},
    {"SYSOPMAILONLY=MAYBE", 1, Severity::Warning, "is not YES, LIST or NO: it changes nothing"},
    {"SYSOPMAILONLY=list", 1, Severity::Note, "the sysop and the mailing list TWINROLL.REP; no notice"},
    {"SETTWITFLAGON= T", 1, Severity::Warning, "names no flag"},
    {"SETTWITFLAGOFF=x", 1, Severity::Note, "twitting turns flag X off"},
    {"SETTWITSL=99999", 1, Severity::Warning, "the level is -31073"},
    {"SETEXTRA3=Twitted by TW!", 1, Severity::Warning, "only the first 12 characters"},
    {"ALLOWPHONE=555-123-4567-99", 1, Severity::Warning, "first 12 characters are kept: \"555-123-4567\""},
    {"ALLOWPHONE= 555-1234", 1, Severity::Warning, "spaces after \"=\" are part of the number"},
    {"RESTRICT=1\r\nRESTRICT=2", 2, Severity::Warning, "given before on line 1: this later line wins"},
    {"; the comment is not counted\r\nSETTWITSL=x", 1, Severity::Error,
     "Numeric format incorrect on line #1 of TWINWARD.CFG"},
    {"  ; indented", 1, Severity::Warning, "not a comment"},
    {"  ;HANDLES=NO", 1, Severity::Warning, "not a comment"},
    {"NO EQUALS SIGN", 1, Severity::Warning, "no \"=\""},
    {"SIMILAR=.9", 1, Severity::Note, "scored 0.90 or more"},
    {"SIMILAR=0.8500", 1, Severity::Note, "scored 0.85 or more"},
    {"SIMILAR=0.855", 1, Severity::Note, "scored 0.855 or more"},
    {"SIMILAR= 0.855", 1, Severity::Note, "scored 0.855 or more"},
    {"SIMILAR=  .9", 1, Severity::Note, "scored 0.90 or more"},
    {"SIMILAR=.0000001", 1, Severity::Note, "scored 0.0000001 or more"},
};

TEST(SettingsCheck, EachLineSaysWhatItDoes) {
  for (const LineCase& c : kLines) {
    SCOPED_TRACE(c.file);
    std::vector<LineCheck> lines = checkConfigLines(c.file);
    // Stops the test before the index c.line - 1 below could run past the end of the vector.
    ASSERT_GE(lines.size(), c.line);
    bool found = false;
    // A line may carry several notes and their order is left open here; one that fits both
    // severity and text is enough.
    for (const CheckNote& n : lines[c.line - 1].notes)
      found = found || (n.severity == c.severity && n.text.find(c.says) != std::string::npos);
    // The lambda runs only when the expectation fails, and then lists the notes the line really
    // got, each after its severity as a number.
    EXPECT_TRUE(found) << [&] {
      std::string all;
      for (const CheckNote& n : lines[c.line - 1].notes) all += std::to_string(int(n.severity)) + " " + n.text + "\n";
      return all;
    }();
  }
}

TEST(SettingsCheck, LinesAreNumberedAsTheProgramsCountThem) {
  std::vector<LineCheck> lines = checkConfigLines(";top\r\n\r\n;mid\r\nHANDLES=NO\nlast=1");
  ASSERT_EQ(3u, lines.size());
  EXPECT_EQ((std::vector<int>{1, 2, 3}), (std::vector<int>{lines[0].number, lines[1].number, lines[2].number}));
  // The place in the file, comments included: the blank line is the second line there, HANDLES=NO
  // the fourth and last=1 the fifth.
  EXPECT_EQ((std::vector<int>{2, 4, 5}),
            (std::vector<int>{lines[0].fileLine, lines[1].fileLine, lines[2].fileLine}));
  EXPECT_EQ("HANDLES=NO", lines[1].text);
  EXPECT_EQ("last=1", lines[2].text);
}

TEST(SettingsCheck, The26thPhoneIsIgnored) {
  std::string file;
  // Gives 555-1000 to 555-1025, all different and 8 characters long, so neither a repeat nor the
  // cut at 12 characters can be the cause of the warning on the last one.
  for (int i = 0; i < 26; ++i) file += "ALLOWPHONE=555-" + std::to_string(1000 + i) + "\r\n";
  std::vector<LineCheck> lines = checkConfigLines(file);
  ASSERT_EQ(26u, lines.size());
  // Index 24 is the 25th number, the last one that is kept; index 25 is the first one over the
  // limit. Checking both sides pins the limit exactly.
  EXPECT_EQ(Severity::Note, lines[24].notes.at(0).severity);
  EXPECT_EQ(Severity::Warning, lines[25].notes.at(0).severity);
  EXPECT_NE(std::string::npos, lines[25].notes[0].text.find("beyond the 25"));
}

struct BoardCase {
  const char* name;
  // Runs after the board and its one account are written, so it can damage or replace what is
  // there.
  std::function<void(Board&)> setUp;
  std::map<std::string, std::string> env;
  // 0 when there is nothing to report, 1 when there are warnings but no error, 2 as soon as there
  // is an error.
  int exitCode;
  std::vector<const char*> says;
};

// Apart from the first, each entry changes one thing on a working board, so the expected messages
// can be traced to that change. An empty TWINWARD_DRIVE_C is reported as not set, and the drive
// letter is then dropped: C:\DATA is looked for at /DATA.
const BoardCase kBoards[] = {
    {"a clean board", [](Board&) {}, {}, 0,
     {"0 errors, 0 warnings.", "USERFILE.DAT: /", ", 1 account\n", "  twinward N (N from 1 to 1): starts\n",
      "  twinroll: starts\n"}},
    {"a warning", [](Board& b) { writeFileBytes(b.root + "/TWINWARD.CFG", "TWITPHONE =1\r\n"); }, {}, 1,
     {"0 errors, 1 warning."}},
    {"all comparisons off",
     [](Board& b) { writeFileBytes(b.root + "/TWINWARD.CFG", "HANDLES=NO\r\nNAMES=NO\r\nPHONE=NO\r\nPASSWORDS=NO\r\n"); },
     {}, 2, {"error: twinward stops: Nothing to do!", "a run would stop"}},
    {"no settings file", [](Board& b) { std::filesystem::remove(b.root + "/TWINWARD.CFG"); }, {}, 2,
     {"error: TWINWARD.CFG not found"}},
    {"no EMAIL.BIN", [](Board& b) { std::filesystem::remove(b.mailDir + "/EMAIL.BIN"); }, {}, 2,
     {"error: EMAIL.BIN: not found"}},
    {"network 1 not installed", [](Board& b) { std::filesystem::remove(b.dataDir + "/NET.1"); }, {}, 2,
     {"twinward stops: Network #1 is not installed!"}},
    {"a DOS drive without its variable",
     [](Board& b) { writeFileBytes(b.root + "/SYSPATHS.CFG", sysPathsBytes("C:\\DATA", "C:\\TEXT", "C:\\WORK", "C:\\MAIL")); },
     {{"TWINWARD_DRIVE_C", ""}}, 2,
     {"warning: TWINWARD_DRIVE_C is not set", "error: USERFILE.DAT: not found",
      "  twinward N: stops: I/O error 2 (No such file or directory) opening /DATA/NETWORKS.LST\n",
      "  twinroll: stops: I/O error 2 (No such file or directory) creating /DATA/TWINROLL.TXT\n"}},
    {"a new board without accounts", [](Board& b) { writeFileBytes(b.dataDir + "/USERFILE.DAT", ""); }, {}, 1,
     {"USERFILE.DAT: " , ", 0 accounts\n    warning: no account yet: both programs stop with \"User Number Invalid\"",
      "  twinward N: stops: User Number Invalid (USERFILE.DAT holds no account)\n",
      "0 errors, 1 warning."}},
};

TEST(SettingsCheck, ExitStatusOnBoards) {
  for (const BoardCase& c : kBoards) {
    SCOPED_TRACE(c.name);
    Board b = makeBoard("");
    writeUsers(b, {makeUser({"SysOp", "Sam Sysop", "555-0001", "", "pw", 255})});
    c.setUp(b);
    // The program is started in "/" with the board given as an argument, so the board's relative
    // folders resolve only if the check goes by the board folder and not by the folder it was
    // started in.
    RunResult r = runProgram(TWINHOST_EXE, {"check", b.root}, "/", c.env);
    EXPECT_EQ(c.exitCode, r.exitCode) << r.screen << r.errors;
    for (const char* s : c.says) EXPECT_NE(std::string::npos, r.screen.find(s)) << s << "\n" << r.screen;
    removeBoard(b);
  }
}

// The stop twinhost check predicts for each program is the one the program
// really makes, in its own start-up order (twinward looks up the network
// before it reads an account, twinroll opens its report first).
TEST(SettingsCheck, PredictsWhereEachProgramReallyStops) {
  // The cases stop the programs at different points of their start-up, so a prediction made in the
  // wrong order names the wrong error. The bad TWITPHONE number stops twinward while twinroll
  // still starts, which shows that the two are predicted apart.
  struct Case {
    const char* name;
    std::function<void(Board&)> setUp;
  } cases[] = {
      {"no data folder behind a DOS drive",
       [](Board& b) { writeFileBytes(b.root + "/SYSPATHS.CFG", sysPathsBytes("C:\\DATA", "TEXT", "WORK", "MAIL")); }},
      {"no accounts", [](Board& b) { writeFileBytes(b.dataDir + "/USERFILE.DAT", ""); }},
      {"no user file", [](Board& b) { std::filesystem::remove(b.dataDir + "/USERFILE.DAT"); }},
      {"a bad number for twinward only", [](Board& b) { writeFileBytes(b.root + "/TWINWARD.CFG", "TWITPHONE=x\r\n"); }},
      {"no network 1", [](Board& b) { std::filesystem::remove(b.dataDir + "/NET.1"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board b = makeBoard("");
    writeUsers(b, {makeUser({"SysOp", "Sam Sysop", "555-0001", "", "pw", 255})});
    c.setUp(b);
    // The check and both programs get the same environment; otherwise they could resolve C:\DATA
    // to different places and the comparison would mean nothing.
    const std::map<std::string, std::string> env = {{"TWINWARD_DRIVE_C", ""}};
    RunResult check = runProgram(TWINHOST_EXE, {"check"}, b.root, env);
    struct Program {
      const char* exe;
      std::vector<std::string> args;
      // How the program's line begins in the check's listing; the line is found by it.
      const char* predicted;
    } programs[] = {{TWINWARD_EXE, {"1"}, "  twinward N"}, {TWINROLL_EXE, {}, "  twinroll: "}};
    // The programs run on the board one after the other, so twinroll sees whatever a twinward that
    // started has written.
    for (const Program& p : programs) {
      size_t at = check.screen.find(p.predicted);
      ASSERT_NE(std::string::npos, at) << check.screen;
      // Cut at the line end, so that the words about one program are not taken for the other's.
      std::string line = check.screen.substr(at, check.screen.find('\n', at) - at);
      RunResult run = runProgram(p.exe, p.args, b.root, env);
      // A predicted start is tested too: the program must then finish with 0, so a check that
      // misses a stop fails here.
      if (line.find(": starts") != std::string::npos) {
        EXPECT_EQ(0, run.exitCode) << line << "\n" << run.errors;
        continue;
      }
      EXPECT_NE(0, run.exitCode) << line;
      // Only the first line of standard error is compared, and the loop below takes the program's
      // own name off its front, as the check's line does not repeat it after "stops: ".
      std::string said = run.errors.substr(0, run.errors.find('\n'));
      for (const char* name : {"twinward: ", "twinroll: "})
        if (said.rfind(name, 0) == 0) said = said.substr(std::string(name).size());
      // The check's line may say more than the program does: "User Number Invalid" is found in
      // "stops: User Number Invalid (USERFILE.DAT holds no account)". The other way round, a word
      // the program adds makes the search fail.
      EXPECT_NE(std::string::npos, line.find("stops: " + said)) << line << "\n" << run.errors;
    }
    removeBoard(b);
  }
}

TEST(SettingsCheck, ADosDriveResolvesThroughItsVariable) {
  Board b = makeBoard("");
  writeUsers(b, {makeUser({"SysOp", "Sam Sysop", "555-0001", "", "pw", 255})});
  // The mail folder is written in lower case to show that the drive letter is matched in either
  // case and that the folder name comes out as MAIL, the name on disk.
  writeFileBytes(b.root + "/SYSPATHS.CFG", sysPathsBytes("C:\\DATA", "C:\\TEXT", "C:\\WORK", "c:\\mail"));
  RunResult r = runProgram(TWINHOST_EXE, {"check", b.root}, "/", {{"TWINWARD_DRIVE_C", b.root}});
  EXPECT_EQ(0, r.exitCode) << r.screen;
  EXPECT_NE(std::string::npos, r.screen.find("MailDir \"c:\\mail\" -> " + b.root + "/MAIL")) << r.screen;
  EXPECT_NE(std::string::npos, r.screen.find("EMAIL.BIN: " + b.root + "/MAIL/EMAIL.BIN")) << r.screen;
  removeBoard(b);
}

// Both programs' settings are read through the check's own file system, so
// the fault seam reaches them: a failed read shows as that program's stop.
TEST(SettingsCheck, ReadsBothProgramsSettingsThroughItsOneFileSystem) {
#ifndef TWIN_FAULTS
  GTEST_SKIP() << "needs the fault seam";
#else
  InsideBoard in;
  writeUsers(in.board, {makeUser({"SysOp", "Sam Sysop", "555-0001", "", "pw", 255})});
  FileSystem clean;
  // The run without a fault comes first: it shows that the board is sound, and its operation count
  // sets how far the loop below has to go.
  EXPECT_EQ(0, checkExitCode(checkSettings(clean)));
  // Index 0 is twinward, 1 is twinroll. A flag stays set once a failed read of TWINWARD.CFG has
  // been reported as that program's stop, whichever operation it was.
  bool stops[2] = {false, false};
  for (long k = 1; k <= clean.faults.count; ++k) {
    // A new file system for each round, so that counting starts again and failAt = k hits the k-th
    // operation of this run.
    FileSystem fs;
    fs.faults.failAt = k;
    std::string text;
    try {
      text = checkSettings(fs).text;
    } catch (const IoError&) {
      continue;  // the check's own read of the file
    }
    const char* says[2] = {"twinward stops: I/O error", "twinroll stops: I/O error"};
    for (int p = 0; p < 2; ++p) {
      size_t at = text.find(says[p]);
      // The file name must be on the same line as the stop, since a fault on another file can also
      // stop a program and TWINWARD.CFG may be named elsewhere in the text.
      if (at != std::string::npos && text.substr(at, text.find('\n', at) - at).find("TWINWARD.CFG") != std::string::npos)
        stops[p] = true;
    }
  }
  EXPECT_TRUE(stops[0]) << "twinward's settings read is not on the counted seam";
  EXPECT_TRUE(stops[1]) << "twinroll's settings read is not on the counted seam";
#endif
}

}  // namespace
}  // namespace twin
