// twinwatch --prepare, the warnings about missing shared files, --help and
// --version.
#include <gtest/gtest.h>

#include <filesystem>

#include "kit/version.h"
#include "support/board.h"
#include "watcher/watcher_process.h"

namespace twin::test {

namespace {

namespace fs = std::filesystem;

// Which of the four files a board has beforehand, and where --prepare must
// create the others: the places the checker looks in and creates at.
TEST(TwinwatchPrepare, CreatesTheMissingSharedFilesEmptyWhereTheCheckerWould) {
  struct Case {
    const char* name;
    std::vector<std::string> present;  // relative to the board folder, with their bytes "x"
    std::vector<std::string> created;  // relative to the board folder
  } cases[] = {
      {"none", {}, {"DATA/RESTRICT.CBV", "MAIL/EMAIL.DAT", "MAIL/EMAIL.BIN", "DATA/SPOOL.NET"}},
      {"all", {"DATA/RESTRICT.CBV", "MAIL/EMAIL.DAT", "MAIL/EMAIL.BIN", "DATA/SPOOL.NET"}, {}},
      // The checker takes these from the board folder before DataDir/MailDir...
      {"in the board folder", {"RESTRICT.CBV", "EMAIL.DAT", "SPOOL.NET"}, {"MAIL/EMAIL.BIN"}},
      // ...but EMAIL.BIN only from MailDir.
      {"EMAIL.BIN beside", {"EMAIL.BIN", "MAIL/EMAIL.DAT", "DATA/RESTRICT.CBV", "DATA/SPOOL.NET"},
       {"MAIL/EMAIL.BIN"}},
      // Names in another case are the same files to DOS.
      {"lower case", {"DATA/restrict.cbv", "MAIL/Email.Dat", "MAIL/email.bin", "DATA/spool.net"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new board, so files created in one case cannot count as present in the
    // next.
    Board b = makeBoard();
    // fs::remove returns false for a file that is not there, so these lines need not know which of
    // the two makeBoard wrote.
    for (const char* f : {"/MAIL/EMAIL.DAT", "/MAIL/EMAIL.BIN"}) fs::remove(b.root + f);
    for (const std::string& f : c.present) writeFileBytes(b.root + "/" + f, "x");
    // The snapshot comes after the case's own files are written and before the run, so the
    // comparison at the end sees just what --prepare changed.
    auto before = folderFiles(b.root);
    RunResult r = runWatcherOnce({"--prepare", b.root}, "/");
    EXPECT_EQ(0, r.exitCode) << r.errors;
    std::string expected;
    // The order in c.created matters, as the report is compared as one text. The case "none"
    // expects four lines, RESTRICT.CBV first and SPOOL.NET last.
    for (const std::string& f : c.created) expected += "created " + b.root + "/" + f + "\n";
    // With nothing to create the program reports one fixed line, whichever folder or spelling the
    // four files were found under.
    if (c.created.empty())
      expected = "nothing to create: RESTRICT.CBV, EMAIL.DAT, EMAIL.BIN and SPOOL.NET exist\n";
    EXPECT_EQ(expected, r.screen);
    auto after = folderFiles(b.root);
    for (const std::string& f : c.created) {
      EXPECT_EQ("", after[f]) << f;
      before[f] = "";
    }
    // Comparing whole maps also covers files the case does not name: a file that was there must
    // keep its "x", and one created in an unlisted place makes the maps differ.
    EXPECT_EQ(before, after);
    removeBoard(b);
  }
}

TEST(TwinwatchPrepare, FollowsDosPathsAndReportsWhatItCannotCreate) {
  Board b = makeBoard();
  // A plain folder stands in for drive C:. TWINWARD_DRIVE_C maps C:\BBS\DATA to c/BBS/DATA below
  // the board's root.
  std::string drive = b.root + "/c";
  fs::create_directories(drive + "/BBS/DATA");
  fs::create_directories(drive + "/BBS/MAIL");
  // The last path is written c:/bbs/mail on purpose. The report must still name BBS/MAIL, so the
  // letter case and the kind of slash may differ from the folder on disk.
  writeFileBytes(b.root + "/SYSPATHS.CFG", sysPathsBytes("C:\\BBS\\DATA", "C:\\BBS\\TEXT", "C:\\BBS\\WORK", "c:/bbs/mail"));
  fs::remove(b.mailDir + "/EMAIL.DAT");
  fs::remove(b.mailDir + "/EMAIL.BIN");
  RunResult r = runWatcherOnce({"--prepare", "."}, b.root, {{"TWINWARD_DRIVE_C", drive}});
  EXPECT_EQ(0, r.exitCode) << r.errors;
  EXPECT_EQ("created " + drive + "/BBS/DATA/RESTRICT.CBV\ncreated " + drive + "/BBS/MAIL/EMAIL.DAT\ncreated " +
                drive + "/BBS/MAIL/EMAIL.BIN\ncreated " + drive + "/BBS/DATA/SPOOL.NET\n",
            r.screen);
  // Without the drive variable the paths start at the root, where there
  // is no such folder.
  RunResult lost = runWatcherOnce({"--prepare", "."}, b.root, {{"TWINWARD_DRIVE_C", ""}});
  // Exit code 1 is a failure while creating, against 2 below for a board whose paths cannot be
  // read. The error names RESTRICT.CBV because it comes first in the order of creation.
  EXPECT_EQ(1, lost.exitCode);
  EXPECT_EQ("twinwatch: I/O error 2 (No such file or directory) creating /BBS/DATA/RESTRICT.CBV\n", lost.errors);
  // A path record too short names the file found.
  writeFileBytes(b.root + "/SYSPATHS.CFG", std::string(359, ' '));
  // 359 blanks are one byte short of a whole record, the nearest length that must be refused. The
  // board is given as ".", yet the message names the file by its full path.
  RunResult cut = runWatcherOnce({"--prepare", "."}, b.root);
  EXPECT_EQ(2, cut.exitCode);
  EXPECT_EQ("twinwatch: " + b.root + "/SYSPATHS.CFG is shorter than 360 bytes\n", cut.errors);
  fs::remove(b.root + "/SYSPATHS.CFG");
  // PATH is replaced because the search goes on there after the board folder; a SYSPATHS.CFG on
  // the machine's own PATH would change the result.
  RunResult none = runWatcherOnce({"--prepare", b.root}, "/", {{"PATH", "/nonexistent"}});
  EXPECT_EQ(2, none.exitCode);
  EXPECT_EQ("twinwatch: SYSPATHS.CFG not found in the board folder or on the PATH\n", none.errors);
  removeBoard(b);
}

TEST(TwinwatchPrepare, WatcherWarnsOnceAboutEachMissingFile) {
  Board b = makeBoard();
  // This second board serves just as a folder for the logs and the state file. Keeping them out of
  // the watched board leaves that board's files to the watcher and its checks.
  std::string work = makeBoard().root;
  writeUsers(b, {makeUser({"Sysop", "Sam", "555-1", "", "PW", 255}, 1)});
  // EMAIL.DAT stays, which the zero count at the end relies on. RESTRICT.CBV and SPOOL.NET need no
  // removal, as makeBoard does not write them.
  fs::remove(b.mailDir + "/EMAIL.BIN");
  WatcherProcess w = startWatcher({"--settle", "0.2", "--poll", "0.5", "--state", work + "/s", b.root}, work);
  // The record is appended after this line is logged, so the signup arrives while the watcher is
  // already running.
  ASSERT_TRUE(waitForLog(w, "following ")) << w.err();
  appendBytes(b.dataDir + "/USERFILE.DAT", recordBytes(makeUser({"Ann", "Ann", "555-2", "", "Q", 10}, 2)));
  ASSERT_TRUE(waitForLog(w, "user 2 \"Ann\"")) << w.out() << w.err();
  // The watcher is stopped before its warnings are counted, so the error log can no longer grow
  // between the counts.
  EXPECT_EQ(0, stopWatcher(w, SIGTERM));
  for (const std::string& f : {b.dataDir + "/RESTRICT.CBV", b.mailDir + "/EMAIL.BIN", b.dataDir + "/SPOOL.NET"}) {
    std::string name = f.substr(f.rfind('/') + 1);
    // A count of exactly 1 fails both for no warning and for one repeated at the check of user 2.
    // Warnings go to standard error, the lines about users to standard output.
    EXPECT_EQ(1, countLines(w.err(), "twinwatch: warning: " + name + " does not exist yet; a check would create it as " +
                                         f + ", which a DOS emulator"))
        << w.err();
  }
  EXPECT_EQ(0, countLines(w.err(), "EMAIL.DAT does not exist")) << w.err();
  fs::remove_all(work);
  removeBoard(b);
}

TEST(TwinwatchPrepare, HelpAndVersionAndWrongLines) {
  RunResult help = runWatcherOnce({"--help"}, "/");
  EXPECT_EQ(0, help.exitCode);
  // A find result of 0 means that the text stands at the very start, so the rest of the help may
  // change without breaking this test.
  EXPECT_EQ(0u, help.screen.find("usage: twinwatch [--settle S] [--poll S] [--check-timeout S] [--state FILE]\n"));
  RunResult version = runWatcherOnce({"--version"}, "/");
  EXPECT_EQ(0, version.exitCode);
  EXPECT_EQ(std::string("twinwatch ") + kVersion + "\n", version.screen);
  RunResult wrong = runWatcherOnce({"--settle"}, "/");
  EXPECT_EQ(2, wrong.exitCode);
  EXPECT_EQ(0u, wrong.errors.find("twinwatch: --settle needs a value\nusage: twinwatch"));
  // --state is given so that the place of the state file cannot be the reason for the refusal. The
  // variable set here replaces the default that runWatcherOnce fills in.
  RunResult noChecker = runWatcherOnce({"--state", "/tmp/x"}, "/", {{"TWINWATCH_TWINWARD", "/nonexistent/tw"}});
  EXPECT_EQ(2, noChecker.exitCode);
  EXPECT_EQ("twinwatch: TWINWATCH_TWINWARD=/nonexistent/tw is no executable file\n", noChecker.errors);
  // The variables are set to empty text rather than left out, since the test's own environment may
  // hold values for them.
  RunResult noHome = runWatcherOnce({}, "/", {{"HOME", ""}, {"STATE_DIRECTORY", ""}, {"XDG_STATE_HOME", ""}});
  EXPECT_EQ(2, noHome.exitCode);
  EXPECT_NE(std::string::npos, noHome.errors.find("no place for the state file")) << noHome.errors;
}

}  // namespace

}  // namespace twin::test
