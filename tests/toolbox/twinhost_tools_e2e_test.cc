// twinhost show, set, restrict, texts and colours run as programs on small
// boards, hostile ones included (the fault walk of their writes is with the
// checker's).
#include <dirent.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <fcntl.h>

#include <filesystem>

#include "support/board.h"

namespace twin {

using namespace twin::test;

namespace {

// The board's root is the working directory of the run, so a command given no folder works on that
// board, and "." among the arguments names the same one.
RunResult twinhost(const Board& b, const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& env = {}) {
  return runProgram(TWINHOST_EXE, args, b.root, env);
}

// Three accounts and, as a hostile touch, 100 bytes of a fourth record.
std::vector<UserRecord> threeUsers() {
  // User 2 is an account already twitted: level 5, flag T and a note in Extra 1, which the set
  // tests undo. User 3 gives the restrict tests their cases: level 0 is listed as inactive, and
  // its second phone, 555-0100, is also user 2's first, so one number leads to two accounts.
  UserRecord twit = makeUser({"Twit", "Tom Twit", "555-0100", "555-0101", "SECRETPW", 5}, 2);
  setField(twit.bytes, userField::Flag('T'), "T");
  setField(twit.bytes, userField::Extra(1), "TWIT 1994-09");
  return {makeUser({"SysOp", "Sam Sysop", "555-0001", "", "WIZARD", 255}, 1), twit,
          makeUser({"Other", "Oz Other", "555-0200", "555-0100", "PEAR", 0}, 3)};
}

// Records follow each other with no separator, so the result can be compared with a whole
// USERFILE.DAT. The tail comes after the last record, where a partial record would be.
std::string userFileBytes(const std::vector<UserRecord>& users, const std::string& tail) {
  std::string out;
  for (const UserRecord& r : users) out.append(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
  return out + tail;
}

// A record is 1048 bytes, so these 100 make no account: the programs must count three users and
// keep the tail as it is when they write.
const std::string kTail(100, '\x5a');

// Cleanup sits in the destructor because a failed ASSERT returns from the test at once; the board
// is removed on that path too. ALLOWPHONE names user 3's first phone, which the restrict listing
// has to mark.
struct ToolBoard {
  Board b;
  ToolBoard() : b(makeBoard("ALLOWPHONE=555-0200\r\n")) {
    writeFileBytes(b.dataDir + "/USERFILE.DAT", userFileBytes(threeUsers(), kTail));
  }
  ~ToolBoard() { removeBoard(b); }
  // Reads from disk on each call, so a value saved before a run can be compared with what the run
  // left behind.
  std::string users() const { return readFileBytes(b.dataDir + "/USERFILE.DAT"); }
};

// The names in a folder other than "." and "..".
std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
  }
  // readdir gives names in no fixed order; sorting lets tests compare with a literal list, which
  // must itself be written in byte order. A folder that cannot be opened gives an empty list.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// The demo board as scripts/demo.sh builds it: the checker twits user 12
// and, with TWITALL, the accounts sharing its phone; twinhost set undoes
// the twit of user 2 back to its record's old bytes, and restrict lists
// the numbers the checker locked out with the accounts carrying them.
TEST(TwinhostDemoBoard, SetUndoesATwitAndRestrictListsItsNumbers) {
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/twinhost-demo-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(tmpl));
  const std::string dir = tmpl;
  ASSERT_EQ(0, runProgram(TWINHOST_EXE, {"new", "board"}, dir).exitCode);
  ASSERT_EQ(0, runProgram(TWINHOST_EXE, {"import", "board", TWIN_DEMO_DIR "/accounts.csv"}, dir).exitCode);
  writeFileBytes(dir + "/board/TWINWARD.CFG", readFileBytes(TWIN_DEMO_DIR "/TWINWARD.CFG"));
  // twinhost new made this board, not makeBoard, so the paths are filled in by hand and must match
  // the folders that command creates.
  Board b{dir + "/board", dir + "/board/DATA", dir + "/board/TEXT", dir + "/board/WORK", dir + "/board/MAIL"};
  const std::vector<UserRecord> before = readUsers(b);
  ASSERT_EQ(0, runTwinward(b, {"12"}).exitCode);
  // Records are indexed from 0, so user 2 is at [1] and user 12 at [11]. Without this check the
  // undo below could pass on a record the checker had never changed.
  ASSERT_NE(readUsers(b)[1].bytes, before[1].bytes);  // user 2 was twitted

  RunResult shown = twinhost(b, {"show", "2"});
  EXPECT_NE(std::string::npos, shown.screen.find("  Flags           T\n  Security level  5\n")) << shown.screen;
  // One argument for each thing the twit changed: the level back from 5 to 20, flag T off, Extra 1
  // emptied. The comparison below takes the whole record, so a field left out, or emptied with
  // other padding than it had before, would show.
  RunResult undo = twinhost(b, {"set", "2", "sl=20", "flags=-T", "extra1="});
  ASSERT_EQ(0, undo.exitCode) << undo.errors;
  std::vector<UserRecord> after = readUsers(b);
  EXPECT_TRUE(after[1].bytes == before[1].bytes);
  EXPECT_TRUE(after[11].bytes != before[11].bytes);  // user 12 stays twitted

  // Undoing the twit changes the account only. The numbers stay in RESTRICT.CBV, so user 2 is
  // still listed under 555-301-4477, beside the other two accounts with that phone.
  RunResult list = twinhost(b, {"restrict"});
  EXPECT_EQ(0, list.exitCode) << list.errors;
  EXPECT_NE(std::string::npos,
            list.screen.find("  555-301-4477  users 2 Dark Knight, 4 Phreak, 12 dark knight\n"
                             "  555-301-4479  user 12 dark knight\n"))
      << list.screen;
  std::filesystem::remove_all(dir);
}

TEST(TwinhostShow, OneAccountWholeAndTheEndOfAPartialFile) {
  ToolBoard t;
  RunResult r = twinhost(t.b, {"show", "2"});
  ASSERT_EQ(0, r.exitCode) << r.errors;
  // A find result of 0 means the output begins with this text. "of 3" shows that the partial
  // fourth record is not counted.
  EXPECT_EQ(0u, r.screen.find("User 2 of 3\n  Handle          \"Twit\"\n"));
  EXPECT_NE(std::string::npos, r.screen.find("  Flags           T\n  Security level  5\n"));
  EXPECT_NE(std::string::npos, r.screen.find("  Extra 1         \"TWIT 1994-09\"\n"));
  EXPECT_EQ(std::string::npos, r.screen.find("SECRETPW"));

  RunResult raw = twinhost(t.b, {"show", "--raw", "3", "."});
  ASSERT_EQ(0, raw.exitCode) << raw.errors;
  EXPECT_NE(std::string::npos, raw.screen.find("Security level  0  (inactive)\n"));
  // The dump labels a line with its offset in hexadecimal and decimal: 0x410 is 1040, and the 8
  // bytes from there end the record at 1048. Seeing this line proves the dump reaches the record's
  // end.
  EXPECT_NE(std::string::npos, raw.screen.find("\n0410 1040 "));  // the dump's last line
  EXPECT_EQ(std::string::npos, raw.screen.find("50 45 41 52"));   // "PEAR"

  // The 100 bytes after record 3 are no account.
  struct Case {
    // Refusals exit with 1 unless a case says otherwise. "-1" gives 2 because its dash makes it an
    // option before it is ever read as a number; "2x" is refused whole and not taken as 2.
    const char* number;
    const char* error;
    int exitCode = 1;
  } refused[] = {
      {"4", "twinhost: no user 4: USERFILE.DAT holds 3 accounts and 100 bytes that are not a whole record\n"},
      {"0", "twinhost: no user 0: USERFILE.DAT holds 3 accounts and 100 bytes that are not a whole record\n"},
      {"-1", "twinhost: unknown option -1\n", 2},
      {"2x", "twinhost: user number \"2x\" is not a whole number\n"},
  };
  for (const Case& c : refused) {
    RunResult bad = twinhost(t.b, {"show", c.number});
    EXPECT_EQ(c.exitCode, bad.exitCode) << c.number;
    // Only the start of the error output is compared, so more text may follow the message.
    EXPECT_EQ(0u, bad.errors.find(c.error)) << bad.errors;
  }
}

TEST(TwinhostSet, UndoesATwitWritingOnlyTheRecord) {
  ToolBoard t;
  const std::string before = t.users();
  RunResult r = twinhost(t.b, {"set", "2", "sl=20", "flags=-T+v", "extra1=", "credits=50"});
  ASSERT_EQ(0, r.exitCode) << r.errors;
  // The expected file is built afresh from the same three accounts with just the five changes
  // applied. Comparing it whole, tail included, catches a stray byte in the other records as well.
  // A cleared flag is stored as a space, and the lower-case v given on the command line is stored
  // as "V".
  std::vector<UserRecord> want = threeUsers();
  setInt16(want[1].bytes, userField::SecurityLevel, 20);
  setField(want[1].bytes, userField::Flag('T'), " ");
  setField(want[1].bytes, userField::Flag('V'), "V");
  setField(want[1].bytes, userField::Extra(1), "");
  setInt32(want[1].bytes, userField::Credits, 50);
  EXPECT_EQ(userFileBytes(want, kTail), t.users());
  // The position splits the output in two, so that the old values are looked for only in the first
  // half and the new ones only in the second. It must be an ASSERT: substr throws when given npos.
  size_t after = r.screen.find("User 2 after:\n");
  ASSERT_NE(std::string::npos, after) << r.screen;
  EXPECT_EQ(0u, r.screen.find("User 2 before:\n"));
  EXPECT_NE(std::string::npos, r.screen.substr(0, after).find("  Flags           T\n  Security level  5\n"));
  EXPECT_NE(std::string::npos, r.screen.substr(after).find("  Flags           V\n  Security level  20\n"));
  EXPECT_EQ(std::string::npos, r.screen.find("SECRETPW"));

  // Once more: nothing changes, nothing is written.
  RunResult again = twinhost(t.b, {"set", "2", "sl=20"});
  EXPECT_EQ(0, again.exitCode);
  EXPECT_NE(std::string::npos, again.screen.find("Nothing changes; USERFILE.DAT is not written.\n"));
  (void)before;
}

TEST(TwinhostSet, RefusalsAndDryRunsLeaveTheFileAlone) {
  ToolBoard t;
  const std::string before = t.users();
  // A set is applied whole or not at all: sl=20 is valid beside the 13-letter extra3, yet the
  // record stays unchanged. Two bad values are both reported in one run. A word without "=" may be
  // a folder, so "a" and "b" count as two, while the bare field name "SL" gets a message of its
  // own.
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* text;  // in standard output for 0, standard error for 1
  } cases[] = {
      {{"set", "2", "sl=20", "--dry-run"}, 0, "User 2 after (--dry-run: not written):\n"},
      {{"set", "2", "sl=20", "extra3=ABCDEFGHIJKLM"}, 1,
       "twinhost: extra3 \"ABCDEFGHIJKLM\" is 13 characters long; the field holds 12\n"
       "twinhost: user 2 is unchanged\n"},
      {{"set", "2", "flags=T", "sl=99999"}, 1,
       "twinhost: flags \"T\" is not + or - followed by flag letters A to Z, such as +T-X\n"
       "twinhost: sl \"99999\" is not a whole number from -32768 to 32767\n"},
      {{"set", "4", "sl=20"}, 1, "twinhost: no user 4: USERFILE.DAT holds 3 accounts"},
      {{"set", "2"}, 1, "twinhost: set needs at least one FIELD=VALUE\n"},
      {{"set", "2", "sl=1", "a", "b"}, 1, "twinhost: set takes one folder\n"},
      {{"set", "2", "SL", "."}, 1,
       "twinhost: \"SL\" is not FIELD=VALUE: write the value after \"=\" with no space, such as sl=20\n"},
  };
  // The board is not rebuilt between cases, so a case that wrote to the file would make the later
  // ones fail too; the first failure is the one to look at.
  for (const Case& c : cases) {
    RunResult r = twinhost(t.b, c.args);
    EXPECT_EQ(c.exitCode, r.exitCode) << c.text;
    EXPECT_NE(std::string::npos, (c.exitCode == 0 ? r.screen : r.errors).find(c.text))
        << r.screen << r.errors;
    EXPECT_EQ(before, t.users()) << c.text;
  }
}

namespace {

const std::string kRestrict =
    "555-0100    \r\n555-0101    \r\n\r\n555-0999\n555-0100    \r\n555-0200\n            \r\n\x1a";

}  // namespace

TEST(TwinhostRestrict, ListsNumbersWithTheirAccounts) {
  ToolBoard t;
  writeFileBytes(t.b.dataDir + "/RESTRICT.CBV", kRestrict);
  RunResult r = twinhost(t.b, {"restrict"});
  ASSERT_EQ(0, r.exitCode) << r.errors;
  // User 3 appears under 555-0100 through its second phone and under 555-0200 through its first,
  // so both phone fields are searched.
  EXPECT_EQ("RESTRICT.CBV: " + t.b.dataDir + "/RESTRICT.CBV\n"
            "  555-0100      users 2 Twit, 3 Other (inactive); 2 lines\n"
            "  555-0101      user 2 Twit\n"
            "  555-0999      no account\n"
            "  555-0200      user 3 Other (inactive); ALLOWPHONE=\n"
            "4 numbers, 2 blank lines, 1 repeated line (twinhost restrict --tidy drops them)\n"
            "The file ends with an end-of-file mark (Ctrl-Z).\n",
            r.screen);

  // Control bytes of a line reach the output only as glyphs.
  writeFileBytes(t.b.dataDir + "/RESTRICT.CBV", "\x1b]0;x\x07\x1b[2J\r\n\x03" "4\x9b" "31m\n");
  RunResult hostile = twinhost(t.b, {"restrict"});
  EXPECT_EQ(0, hostile.exitCode);
  // The cast matters where char is signed: the bytes of the UTF-8 glyphs would be negative there
  // and fail the comparison.
  for (char c : hostile.screen) EXPECT_TRUE(c == '\n' || uint8_t(c) >= 0x20) << int(c);
  // ESC shows as a left arrow and BEL as a bullet. The column is 14 wide and counted in
  // characters, not bytes: these 10 characters get 4 spaces, just as the 8 of 555-0100 get 6.
  EXPECT_NE(std::string::npos, hostile.screen.find("  \xe2\x86\x90]0;x\xe2\x80\xa2\xe2\x86\x90[2J    no account\n"))
      << hostile.screen;

  // The copy in the board folder is the one the programs use.
  writeFileBytes(t.b.root + "/RESTRICT.CBV", "555-0001\r\n");
  RunResult local = twinhost(t.b, {"restrict"});
  EXPECT_EQ("RESTRICT.CBV: " + t.b.root + "/RESTRICT.CBV\n  555-0001      user 1 SysOp\n1 number\n",
            local.screen);
}

TEST(TwinhostRestrict, RewritesThroughARenameKeepingModeAndMark) {
  ToolBoard t;
  const std::string path = t.b.dataDir + "/RESTRICT.CBV";
  struct Case {
    std::vector<std::string> args;
    std::string after;  // the file afterwards
    const char* out;    // in standard output, or standard error on exit 1
    int exitCode;
  } cases[] = {
      {{"restrict", "--tidy", "--dry-run"}, kRestrict, "(--dry-run: not written)", 0},
      {{"restrict", "--remove", "555-0100", "--dry-run"}, kRestrict, "(--dry-run: not written)", 0},
      {{"restrict", "--tidy"}, "555-0100    \r\n555-0101    \r\n555-0999\n555-0200\n\x1a",
       ": drops 3 lines (blank lines and repeats), 7 lines before, 4 lines after:\n"
       "  line 3: blank\n  line 5: 555-0100, as on line 1\n  line 7: blank\n", 0},
      {{"restrict", "--remove", "555-0100"}, "555-0101    \r\n\r\n555-0999\n555-0200\n            \r\n\x1a",
       ": removes 2 lines of 555-0100, 7 lines before, 5 lines after:\n  line 1: 555-0100\n  line 5: 555-0100\n", 0},
      {{"restrict", "--remove", "555-4242"}, kRestrict, "\"555-4242\" is not in ", 1},
      {{"restrict", "--remove", "555-0100", "--tidy"}, kRestrict, "at most one of --remove NUMBER and --tidy", 1},
  };
  for (const Case& c : cases) {
    writeFileBytes(path, kRestrict);
    ASSERT_EQ(0, chmod(path.c_str(), 0640));
    // Giving a file to another owner needs root, so the test has to run with that right. The odd
    // ids make it plain whether a rewritten file took them over from the old one.
    ASSERT_EQ(0, chown(path.c_str(), 4242, 4243));
    struct stat old{};
    stat(path.c_str(), &old);
    RunResult r = twinhost(t.b, c.args);
    EXPECT_EQ(c.exitCode, r.exitCode) << c.out;
    EXPECT_NE(std::string::npos, (c.exitCode ? r.errors : r.screen).find(c.out)) << r.screen << r.errors;
    EXPECT_EQ(c.after, readFileBytes(path)) << c.out;
    struct stat now{};
    stat(path.c_str(), &now);
    EXPECT_EQ(0640u, now.st_mode & 07777) << c.out;
    EXPECT_EQ(4242u, now.st_uid);
    EXPECT_EQ(4243u, now.st_gid);
    // Written files are new files; refused and dry runs leave the old one.
    EXPECT_EQ(c.after != kRestrict, now.st_ino != old.st_ino) << c.out;
    // The whole folder is compared so that a temporary file left behind by a rewrite, a refusal or
    // a dry run would show up as an extra name.
    EXPECT_EQ((std::vector<std::string>{"NET.1", "NETWORKS.LST", "RESTRICT.CBV", "USERFILE.DAT"}), namesIn(t.b.dataDir));
  }
  std::remove(path.c_str());
  RunResult none = twinhost(t.b, {"restrict"});
  EXPECT_EQ(0, none.exitCode);
  EXPECT_EQ("no RESTRICT.CBV in the board folder or its data directory; no number is locked out\n", none.screen);
  EXPECT_EQ(1, twinhost(t.b, {"restrict", "--tidy"}).exitCode);
}

// An append that waited for the lock while a rewrite renamed a new file
// over the old one goes to the new file, not to the old one it had open.
TEST(TwinhostRestrict, AnAppendWaitingForTheRewriteLandsInTheNewFile) {
  Board b = makeBoard("RESTRICT=0\r\n");
  writeUsers(b, {makeUser({"Alice", "Alice A", "555-0100", "555-0101", "a"}, 1)});
  const std::string path = b.dataDir + "/RESTRICT.CBV";
  writeFileBytes(path, "555-0001\r\n555-0001\r\n");
  int fd = open(path.c_str(), O_RDWR);
  // flock belongs to the open file, not to its name, so after the rename below the checker is
  // still waiting on the old file.
  ASSERT_EQ(0, flock(fd, LOCK_EX));  // as twinhost restrict holds it
  StartedProgram run =
      startProgram({.exe = TWINWARD_EXE, .args = {"1"}, .dir = b.root, .outPath = "/dev/null", .errPath = "/dev/null"});
  // Let the checker open the old file and wait for its lock.
  usleep(500 * 1000);
  // The new file must be in place before the lock is released. The checker then gets its lock on a
  // file that no longer has the name, and has to notice that and open the path again.
  writeFileBytes(path + ".new", "555-0001\r\n");
  ASSERT_EQ(0, rename((path + ".new").c_str(), path.c_str()));
  // An explicit unlock takes effect even if the started program inherited a copy of fd; closing
  // this descriptor alone would then leave the lock held.
  flock(fd, LOCK_UN);
  close(fd);
  RunResult end = finishProgram(run);
  EXPECT_TRUE(end.signal == 0 && end.exitCode == 0);
  // An append to the old file would leave only the first line here, since that file lost its name
  // in the rename.
  EXPECT_EQ("555-0001\r\n555-0100    \r\n555-0101    \r\n", readFileBytes(path));
  removeBoard(b);
}

TEST(TwinhostTexts, WritesWhatTheBoardLacksAndTheCheckerReadsItBackTheSame) {
  // Two boards with duplicates: one with the built-in texts, one with the
  // files twinhost wrote; the notices posted are byte for byte the same.
  const char* cfg = "TWITPHONE=1\r\nTWITALL=YES\r\nSYSOPMAILONLY=NO\r\nSETTWITSL=5\r\n";
  std::vector<UserRecord> users = {makeUser({"Ann", "Ann A", "555-0100", "", "x"}, 1),
                                   makeUser({"ANN", "Ann A", "555-0100", "", "y"}, 2)};
  Board builtIn = makeBoard(cfg), written = makeBoard(cfg);
  writeUsers(builtIn, users);
  writeUsers(written, users);
  // One file in the board folder and one in TEXT stay as they are.
  writeFileBytes(written.root + "/DUPEHNDL.MSG", "mine\r\n");
  writeFileBytes(written.textDir + "/dupephon.msg", "mine too\r\n");
  writeFileBytes(builtIn.root + "/DUPEHNDL.MSG", "mine\r\n");
  writeFileBytes(builtIn.textDir + "/dupephon.msg", "mine too\r\n");

  RunResult dry = twinhost(written, {"texts", "--dry-run"});
  EXPECT_EQ(0, dry.exitCode);
  EXPECT_EQ((std::vector<std::string>{"dupephon.msg"}), namesIn(written.textDir));
  RunResult r = twinhost(written, {"texts"});
  ASSERT_EQ(0, r.exitCode) << r.errors;
  const std::string t = written.textDir;
  // Of the six texts, four are written. A text counts as present in either folder and in any
  // letter case, as the lower-case dupephon.msg shows.
  EXPECT_EQ("Wrote the built-in texts, to edit (the checker uses them in place of its own):\n  " + t +
                "/DUPENTRO.MSG\n  " + t + "/DUPENAME.MSG\n  " + t + "/DUPETWIT.MSG\n  " + t +
                "/DUPEALLT.MSG\n"
                "The board has these already (left as they are):\n  " +
                written.root + "/DUPEHNDL.MSG\n  " + t + "/dupephon.msg\n",
            r.screen);
  EXPECT_EQ("mine too\r\n", readFileBytes(t + "/dupephon.msg"));
  // The first line is 79 characters, and its CR LF makes 81.
  EXPECT_EQ(" A new user recently logged on, supplying some of the same personal information\r\n",
            readFileBytes(t + "/DUPEALLT.MSG").substr(0, 81));
  // The empty line of DUPENAME.MSG is written as ";", which the checker reads as one.
  EXPECT_NE(std::string::npos, readFileBytes(t + "/DUPENAME.MSG").find("locked out of this system.\r\n;\r\n"));

  // Again: everything is there now, nothing is written over.
  writeFileBytes(t + "/DUPENTRO.MSG", "edited\r\n");
  RunResult again = twinhost(written, {"texts"});
  EXPECT_EQ(0, again.exitCode);
  EXPECT_EQ(0u, again.screen.find("The board has these already"));
  EXPECT_EQ("edited\r\n", readFileBytes(t + "/DUPENTRO.MSG"));
  // DUPENTRO.MSG is the built-in text once more, for the comparison.
  std::remove((t + "/DUPENTRO.MSG").c_str());
  ASSERT_EQ(0, twinhost(written, {"texts"}).exitCode);

  ASSERT_EQ(0, runTwinward(builtIn, {"2"}).exitCode);
  ASSERT_EQ(0, runTwinward(written, {"2"}).exitCode);
  // Both boards have the same users, settings and "mine" files, so a difference here can only come
  // from the texts twinhost wrote.
  EXPECT_EQ(readFileBytes(builtIn.mailDir + "/EMAIL.BIN"), readFileBytes(written.mailDir + "/EMAIL.BIN"));
  EXPECT_EQ(readFileBytes(builtIn.workDir + "/2.DUP"), readFileBytes(written.workDir + "/2.DUP"));
  removeBoard(builtIn);
  removeBoard(written);
}

TEST(TwinhostTexts, AMissingTextFolderIsNamedInPrintableTextAndNothingIsMade) {
  Board b = makeBoard();
  writeFileBytes(b.root + "/SYSPATHS.CFG", sysPathsBytes(b.dataDir, "/none\x1b]0;owned\x07\x1b[2J", b.workDir, b.mailDir));
  for (const char* mode : {"--dry-run", ""}) {
    std::vector<std::string> args{"texts"};
    if (*mode) args.push_back(mode);
    RunResult r = twinhost(b, args);
    EXPECT_EQ(1, r.exitCode);
    EXPECT_EQ("twinhost: the text folder /none\u2190]0;owned\u2022\u2190[2J/ that SYSPATHS.CFG names is not there: "
              "make it, then run texts again\n",
              r.errors);
  }
  EXPECT_FALSE(std::filesystem::exists("/none\x1b]0;owned\x07\x1b[2J"));
  removeBoard(b);
}

TEST(TwinhostTexts, ANameTakenByAFifoIsRefusedBeforeAnyFileIsWritten) {
  // The checker does not read a FIFO as a text; twinhost cannot write one
  // there either, and says so in the dry run too, writing nothing.
  Board b = makeBoard();
  // An ordinary open of a FIFO for reading waits for a writer, so a program that did not check the
  // kind of file could hang here instead of failing.
  ASSERT_EQ(0, mkfifo((b.textDir + "/DUPEHNDL.MSG").c_str(), 0644));
  for (bool dry : {true, false}) {
    SCOPED_TRACE(dry ? "dry run" : "real run");
    RunResult r = twinhost(b, dry ? std::vector<std::string>{"texts", "--dry-run"} : std::vector<std::string>{"texts"});
    EXPECT_EQ(1, r.exitCode);
    EXPECT_EQ("twinhost: I/O error 22 (Invalid argument) opening " + b.textDir + "/DUPEHNDL.MSG\n", r.errors);
    // The FIFO alone in the folder shows that none of the other texts was written before the
    // refusal.
    EXPECT_EQ((std::vector<std::string>{"DUPEHNDL.MSG"}), namesIn(b.textDir));
  }
  removeBoard(b);
}

TEST(TwinhostColours, NamesEveryCodeInPlainText) {
  Board b = makeBoard();
  RunResult r = twinhost(b, {"colours"});
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ(std::string::npos, r.screen.find('\x1b'));
  // The hexadecimal column is the code of the character after ^C, such as 0x31 for "1". The last
  // case is a byte above ASCII: 0xD0 is printed as its code page 437 glyph, in UTF-8.
  for (const char* line : {"  ^C1  0x31  LightCyan on Black\n", "  ^C-  0x2D  DarkGray on Black\n",
                           "  ^C%  0x25  Black on Black\n", "  ^C`  0x60  LightMagenta on Black\n",
                           "  ^C\xe2\x95\xa8  0xD0  White on Magenta\n"})
    EXPECT_NE(std::string::npos, r.screen.find(line)) << line;
  removeBoard(b);
}

}  // namespace twin
