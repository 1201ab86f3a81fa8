// twinhost run as a program: a new board, accounts imported into it, and
// both programs run on the result.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "support/board.h"

namespace twin {

using namespace twin::test;

namespace {

struct TempFolder {
  std::string path;
  TempFolder() {
    char tmpl[] = "/tmp/twinhost-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
    path = tmpl;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

RunResult twinhost(const std::vector<std::string>& args, const std::string& dir) {
  return runProgram(TWINHOST_EXE, args, dir);
}

// A board of the board helper's shape, for running the programs with its
// relative directories.
Board boardAt(const std::string& root) {
  return Board{root, root + "/DATA", root + "/TEXT", root + "/WORK", root + "/MAIL"};
}

}  // namespace

TEST(TwinhostNew, WritesAnEmptyBoard) {
  TempFolder tmp;
  RunResult r = twinhost({"new", "board", "--node", "1701"}, tmp.path);
  ASSERT_EQ(0, r.exitCode) << r.errors;
  // The board holds no account yet: the next step named is an import, not
  // a check the checker would refuse ("User Number Invalid").
  size_t import = r.screen.find("twinhost import board FILE.csv");
  EXPECT_NE(std::string::npos, import) << r.screen;
  EXPECT_LT(import, r.screen.find("twinward 1")) << r.screen;
  std::string root = tmp.path + "/board";
  std::string paths(360, ' ');
  paths.replace(80, 4, "DATA");
  paths.replace(160, 4, "TEXT");
  paths.replace(240, 4, "WORK");
  paths.replace(280, 4, "MAIL");
  EXPECT_EQ(paths, readFileBytes(root + "/SYSPATHS.CFG"));
  EXPECT_EQ("1,1,VNET\r\n", readFileBytes(root + "/DATA/NETWORKS.LST"));
  EXPECT_EQ("NODE ID: 1701\r\n", readFileBytes(root + "/DATA/NET.1"));
  for (const char* f : {"/DATA/USERFILE.DAT", "/MAIL/EMAIL.DAT", "/MAIL/EMAIL.BIN", "/DATA/RESTRICT.CBV",
                        "/DATA/SPOOL.NET"}) {
    EXPECT_TRUE(fileExists(root + f)) << f;
    EXPECT_EQ("", readFileBytes(root + f)) << f;
  }
  EXPECT_TRUE(std::filesystem::is_directory(root + "/TEXT"));
  EXPECT_TRUE(std::filesystem::is_directory(root + "/WORK"));
  RunResult sample = twinhost({"config"}, tmp.path);
  EXPECT_EQ(sample.screen, readFileBytes(root + "/TWINWARD.CFG"));

  // A second board in the same place would overwrite the first.
  writeFileBytes(root + "/DATA/USERFILE.DAT", "keep");
  RunResult again = twinhost({"new", "board"}, tmp.path);
  EXPECT_EQ(1, again.exitCode);
  EXPECT_NE(std::string::npos, again.errors.find("board/SYSPATHS.CFG exists already"));
  EXPECT_EQ("keep", readFileBytes(root + "/DATA/USERFILE.DAT"));
  EXPECT_EQ("NODE ID: 1701\r\n", readFileBytes(root + "/DATA/NET.1"));
}

// The sample goes into a file only where there is none, unless --force.
TEST(TwinhostConfig, RefusesToOverwriteWithoutForce) {
  TempFolder tmp;
  const std::string sample = twinhost({"config"}, tmp.path).screen;
  const std::string file = tmp.path + "/TWINWARD.CFG";
  RunResult r = twinhost({"config", "TWINWARD.CFG"}, tmp.path);
  EXPECT_EQ(0, r.exitCode) << r.errors;
  EXPECT_EQ(sample, readFileBytes(file));

  writeFileBytes(file, "HANDLES=NO\r\n");
  r = twinhost({"config", "TWINWARD.CFG"}, tmp.path);
  EXPECT_EQ(1, r.exitCode);
  EXPECT_EQ("twinhost: TWINWARD.CFG exists already; --force overwrites it\n", r.errors);
  EXPECT_EQ("HANDLES=NO\r\n", readFileBytes(file));
  // A dangling link counts as a file: nothing is written through it.
  ASSERT_EQ(0, symlink((tmp.path + "/elsewhere.cfg").c_str(), (tmp.path + "/LINK.CFG").c_str()));
  EXPECT_EQ(1, twinhost({"config", "LINK.CFG"}, tmp.path).exitCode);
  EXPECT_FALSE(fileExists(tmp.path + "/elsewhere.cfg"));

  r = twinhost({"config", "--force", "TWINWARD.CFG"}, tmp.path);
  EXPECT_EQ(0, r.exitCode) << r.errors;
  EXPECT_EQ(sample, readFileBytes(file));
}

// A board whose directory fields do not lead to its files: the message
// names the path looked at and a drive letter without its variable.
TEST(TwinhostLookup, MissingFilesNameWhereTheyWereLookedFor) {
  TempFolder tmp;
  ASSERT_EQ(0, twinhost({"new", "board"}, tmp.path).exitCode);
  const std::string root = tmp.path + "/board";
  std::filesystem::create_directories(tmp.path + "/c/VBBS");
  writeFileBytes(root + "/SYSPATHS.CFG", sysPathsBytes("C:\\VBBS\\DATA", "TEXT", "WORK", "C:\\VBBS\\MAIL"));
  struct Case {
    const char* drive;  // TWINWARD_DRIVE_C; empty: unset
    std::string at;     // where the files were looked for
    const char* note;
  } cases[] = {
      {"", "/VBBS", "; TWINWARD_DRIVE_C is not set, so the drive was dropped"},
      {"c", tmp.path + "/c/VBBS", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drive);
    const std::map<std::string, std::string> env = {{"TWINWARD_DRIVE_C", c.drive == std::string("c") ? tmp.path + "/c" : ""}};
    RunResult r = runProgram(TWINHOST_EXE, {"users", "board"}, tmp.path, env);
    EXPECT_EQ(1, r.exitCode);
    EXPECT_EQ("twinhost: no USERFILE.DAT: looked in the board folder and at " + c.at +
                  "/DATA/USERFILE.DAT, from DataDir C:\\VBBS\\DATA" + c.note + "\n",
              r.errors);
    r = runProgram(TWINHOST_EXE, {"mail", "board"}, tmp.path, env);
    EXPECT_EQ(0, r.exitCode) << r.errors;
    EXPECT_NE(std::string::npos, r.screen.find("Local mail (EMAIL.DAT): no EMAIL.DAT\n  (looked in the board folder and at " +
                                               c.at + "/MAIL/EMAIL.DAT, from MailDir C:\\VBBS\\MAIL" + c.note + ")\n"))
        << r.screen;
  }
}

TEST(TwinhostNew, BothProgramsRunOnTheImportedBoard) {
  TempFolder tmp;
  ASSERT_EQ(0, twinhost({"new", "board", "--node", "1701"}, tmp.path).exitCode);
  writeFileBytes(tmp.path + "/accounts.csv",
                 "handle,real name,voice phone,data phone,password,security level\n"
                 "SysOp,Sam Sysop,555-0001,555-0001,WIZARD,255\n"
                 "Alice,Alice Cole,555-0100,555-0101,APPLE,20\n"
                 "alice2,Al Cole,555-0100,,PEAR,10\n");
  RunResult imp = twinhost({"import", "board", "accounts.csv"}, tmp.path);
  ASSERT_EQ(0, imp.exitCode) << imp.errors;
  EXPECT_EQ("Appended 3 accounts: user 1 to 3.\n", imp.screen);

  Board b = boardAt(tmp.path + "/board");
  RunResult ward = runTwinward(b, {"3"});
  EXPECT_EQ(0, ward.exitCode) << ward.errors;
  EXPECT_NE(std::string::npos, screenRow(ward.screen, 9).find("User #3 Loaded"));
  EXPECT_NE(std::string::npos, screenRow(ward.screen, 12).find("Duplicates Found: 1"));

  // The inspector reads what the checker's mail writer wrote.
  RunResult mail = twinhost({"mail", "board"}, tmp.path);
  EXPECT_EQ(0, mail.exitCode) << mail.errors;
  EXPECT_NE(std::string::npos, mail.screen.find("  To:      SysOp #1 @1701*1\n"
                                                "  Subject: Duplicate User Account Report\n"
                                                "  Date:    Tue Sept 6, 1994\n"
                                                "  Posted:  1994-09-06 19:00:00"));
  EXPECT_NE(std::string::npos, mail.screen.find("Report for User #3"));
  EXPECT_EQ(std::string::npos, mail.screen.find("PEAR"));

  RunResult roll = runTwinroll(b);
  EXPECT_EQ(0, roll.exitCode) << roll.errors;
  EXPECT_EQ(0u, readFileBytes(b.dataDir + "/TWINROLL.TXT").find("TwinRoll v1.01 Report for Tue Sept 6, 1994\r\n"));

  RunResult users = twinhost({"users", "board"}, tmp.path);
  EXPECT_EQ(0, users.exitCode);
  EXPECT_NE(std::string::npos, users.screen.find("   3  alice2  Al Cole"));
  EXPECT_EQ(std::string::npos, users.screen.find("PEAR"));
}

TEST(TwinhostImport, AppendsNothingWhenAnyLineIsBad) {
  TempFolder tmp;
  ASSERT_EQ(0, twinhost({"new", "board"}, tmp.path).exitCode);
  writeFileBytes(tmp.path + "/bad.csv", "Good,One,,,,10\nBad,Two,,,toolongpw,10\n");
  RunResult r = twinhost({"import", "board", "bad.csv"}, tmp.path);
  EXPECT_EQ(1, r.exitCode);
  EXPECT_EQ("twinhost: bad.csv: line 2: password is 9 characters long; the field holds 8\n"
            "twinhost: nothing appended\n",
            r.errors);
  EXPECT_EQ("", readFileBytes(tmp.path + "/board/DATA/USERFILE.DAT"));
}

TEST(TwinhostCommandLine, RefusesWithAMessageAndExitCode1) {
  TempFolder tmp;
  struct Case {
    std::vector<std::string> args;
    const char* error;
    int exitCode = 1;  // 2: an option the command does not take
  } cases[] = {
      {{}, "usage: twinhost users"},
      {{"frobnicate"}, "twinhost: unknown command frobnicate"},
      {{"users", "a", "b"}, "twinhost: users takes one folder"},
      {{"users", "missing"}, "twinhost: I/O error 2 (No such file or directory) entering missing"},
      {{"users", "."}, "twinhost: no SYSPATHS.CFG in .: not a board folder"},
      {{"mail", "--bogus"}, "twinhost: unknown option --bogus", 2},
      {{"new"}, "twinhost: new takes one folder"},
      {{"new", "b", "--node", "a b"}, "twinhost: node address \"a b\" must be 1 to 10 characters"},
      {{"new", "b", "--node", "12345678901"}, "twinhost: node address"},
      {{"new", "b", "--node"}, "twinhost: --node needs a node address"},
      {{"new", "b", "--node", "--dry-run"}, "twinhost: --node needs a node address"},
      {{"restrict", "--remove", "--dry-run", "b"}, "twinhost: --remove needs a phone number"},
      {{"import", "b"}, "twinhost: import takes a board folder and a CSV file"},
      {{"import", "b", "none.csv"}, "none.csv"},
  };
  for (const Case& c : cases) {
    RunResult r = twinhost(c.args, tmp.path);
    EXPECT_EQ(c.exitCode, r.exitCode) << c.error;
    EXPECT_NE(std::string::npos, r.errors.find(c.error)) << r.errors;
  }
  EXPECT_FALSE(fileExists(tmp.path + "/b"));  // no refused `new` made anything
}

// Every command of the usage starts in one column and every description
// in another, also where a description goes on the next line.
TEST(TwinhostCommandLine, TheUsageIsAligned) {
  TempFolder tmp;
  RunResult r = twinhost({"--help"}, tmp.path);
  ASSERT_EQ(0, r.exitCode);
  const size_t command = 7, description = 39;
  bool wantsDescription = false;
  size_t start = 0, lines = 0;
  while (start < r.screen.size()) {
    size_t end = r.screen.find('\n', start);
    std::string line = r.screen.substr(start, end - start);
    start = end + 1;
    if (line.rfind("--dry-run:", 0) == 0) continue;  // the note below the commands
    ++lines;
    SCOPED_TRACE(line);
    EXPECT_LE(line.size(), 80u);
    if (line.find_first_not_of(' ') == description) {
      wantsDescription = false;
      continue;
    }
    EXPECT_FALSE(wantsDescription) << "a command without its description";
    EXPECT_EQ(0u, line.find(lines == 1 ? "usage: twinhost " : "       twinhost "));
    EXPECT_EQ(command, line.find("twinhost"));
    size_t gap = line.find("  ", command);
    if (gap == std::string::npos) {
      wantsDescription = true;
    } else {
      EXPECT_EQ(description, line.find_first_not_of(' ', gap));
    }
  }
  EXPECT_FALSE(wantsDescription);
  EXPECT_GT(lines, 15u);
}

// A path record one byte short is refused before any of it is used.
TEST(TwinhostCommandLine, RefusesAShortPathRecord) {
  TempFolder tmp;
  ASSERT_EQ(0, twinhost({"new", "board"}, tmp.path).exitCode);
  writeFileBytes(tmp.path + "/board/SYSPATHS.CFG", readFileBytes(tmp.path + "/board/SYSPATHS.CFG").substr(0, 359));
  RunResult r = twinhost({"users", "board"}, tmp.path);
  EXPECT_EQ(1, r.exitCode);
  EXPECT_EQ("twinhost: board/SYSPATHS.CFG is shorter than 360 bytes\n", r.errors);
}

// Directory fields of SYSPATHS.CFG holding an OSC 52 clipboard write and a
// screen clear: every command that names a path from them on standard
// error or in its listing shows the bytes as text, never as a control.
TEST(TwinhostMessages, HostileDirectoryFieldsNeverReachTheTerminal) {
  const std::string evil = "/none\x1b]52;c;b3duZWQ=\x07\x1b[2J\x9b" "31m";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool dataDir;  // else MailDir
  };
  const Case cases[] = {
      {"users", {"users"}, true},
      {"show", {"show", "1"}, true},
      {"import", {"import", ".", "a.csv"}, true},
      {"mail", {"mail"}, false},
      {"restrict", {"restrict"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder tmp;
    Board b = makeBoard("", tmp.path);
    writeFileBytes(b.root + "/a.csv", "New,Name,,,pw,10\n");
    writeFileBytes(b.root + "/SYSPATHS.CFG", sysPathsBytes(c.dataDir ? evil : b.dataDir, b.textDir, b.workDir,
                                                           c.dataDir ? b.mailDir : evil));
    std::vector<std::string> args = c.args;
    if (c.name != std::string("import")) args.push_back(b.root);
    RunResult r = twinhost(args, b.root);
    // No C0 control but LF, no DEL, no C1 control (raw or as UTF-8).
    for (const std::string* out : {&r.errors, &r.screen}) {
      for (size_t i = 0; i < out->size(); ++i) {
        unsigned char ch = (unsigned char)(*out)[i];
        bool c1 = (ch == 0xC2 && i + 1 < out->size() && (unsigned char)(*out)[i + 1] < 0xA0) ||
                  (ch >= 0x80 && ch < 0xC0 && (i == 0 || (unsigned char)(*out)[i - 1] < 0x80));
        EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch != 0x7F && !c1)) << int(ch) << " in " << *out;
      }
    }
  }
}

}  // namespace twin
