// twinwatch on a real board: new accounts appended while it runs, after
// restarts, written in pieces, replaced; each checked once with the bytes
// that twinward N writes.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/board.h"
#include "watcher/watcher_process.h"

namespace twin::test {

namespace {

namespace fs = std::filesystem;

const char kConfig[] =
    "TWITPHONE=1\r\nTWITEXEMPTSL=50\r\nRESTRICT=1\r\nSETTWITSL=5\r\nSETTWITCREDITS=0\r\n"
    "SETEXTRA1=Dupe\r\nSETTWITFLAGON=t\r\nTWITALL=YES\r\nSYSOPMAILONLY=NO\r\n";

// The accounts already on the board.
std::vector<UserRecord> firstUsers() {
  return {makeUser({"Sysop", "Sam Sysop", "", "", "SYSPW", 255}, 1),
          makeUser({"Old", "Old Caller", "555-777-0000", "", "OLDPW", 5}, 2),
          makeUser({"Boss", "Big Boss", "", "555-777-0001", "BOSSPW", 60}, 3),
          makeUser({"new", "Someone", "", "", "X", 10}, 4)};
}

// Signups: one that duplicates 2, 3 and 4, and two that duplicate nobody.
UserRecord dupeSignup() { return makeUser({"New", "New Caller", "555-777-0000", "555-777-0001", "NEWPW", 10}, 5); }
UserRecord plainSignup(const std::string& handle, int seed) {
  return makeUser({handle, handle + " Real", "555-100-000" + std::to_string(seed % 10), "", "PW" + handle, 10},
                  seed);
}

// A board with its accounts, and a folder outside it for the state and logs.
Board newBoard() {
  Board b = makeBoard(kConfig);
  writeUsers(b, firstUsers());
  writeFileBytes(b.dataDir + "/TWINROLL.REP", "Deputy #7 @1701*1\r\n");
  writeFileBytes(b.dataDir + "/RESTRICT.CBV", "");
  writeFileBytes(b.dataDir + "/SPOOL.NET", "");
  return b;
}

struct WatchBoard : ::testing::Test {
  Board board = newBoard();
  std::string work = makeBoard("", "/tmp").root;  // an empty folder of its own
  std::string statePath = work + "/board.state";
  std::string userFile = board.dataDir + "/USERFILE.DAT";
  WatcherProcess watcher;

  ~WatchBoard() override {
    if (watcher.pid > 0) stopWatcher(watcher, SIGKILL);
    removeBoard(board);
    fs::remove_all(work);
  }
  std::vector<std::string> args(const std::string& settle = "0.3") {
    return {"--settle", settle, "--poll", "0.5", "--state", statePath, board.root};
  }
  void start(const std::map<std::string, std::string>& env = {}, const std::string& settle = "0.3") {
    watcher = startWatcher(args(settle), work, env);
    ASSERT_TRUE(waitForLog(watcher, "following ")) << watcher.out() << watcher.err();
  }
  void append(const UserRecord& r) { appendBytes(userFile, recordBytes(r)); }
  // Writes record n in place, as the host changes an account.
  void rewrite(const UserRecord& r, int n) {
    int fd = open(userFile.c_str(), O_WRONLY);
    ASSERT_EQ(ssize_t(kUserRecordSize), pwrite(fd, r.bytes.data(), kUserRecordSize, off_t(n - 1) * kUserRecordSize));
    close(fd);
  }
  // A checker that waits before it starts, so a test can act during a check.
  std::string slowChecker(const std::string& seconds) {
    std::string path = work + "/slow-twinward";
    writeFileBytes(path, "#!/bin/sh\nsleep " + seconds + "\nexec " + TWINWARD_EXE + " \"$@\"\n");
    chmod(path.c_str(), 0755);
    return path;
  }
  // The state file without the lines that name the user file's identity.
  std::string handledState() {
    std::string out;
    std::istringstream in(readFileBytes(statePath));
    for (std::string line; std::getline(in, line);)
      if (line.rfind("file ", 0) != 0 && line.rfind("digest ", 0) != 0) out += line + "\n";
    return out;
  }
  void waitForState(const std::string& text) {
    for (int i = 0; i < 1500 && readFileBytes(statePath).find(text) == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(std::string::npos, readFileBytes(statePath).find(text)) << readFileBytes(statePath);
  }
  // The files of the board against those of a copy on which twinward ran
  // for each number in turn.
  void expectSameAsTwinward(const std::vector<UserRecord>& signups, const std::vector<int>& checked) {
    Board copy = newBoard();
    for (const UserRecord& r : signups) appendBytes(copy.dataDir + "/USERFILE.DAT", recordBytes(r));
    for (int n : checked) EXPECT_EQ(0, runTwinward(copy, {std::to_string(n)}).exitCode);
    auto want = folderFiles(copy.root, {"SYSPATHS.CFG"});
    auto got = folderFiles(board.root, {"SYSPATHS.CFG"});
    EXPECT_EQ(want.size(), got.size());
    for (const auto& [name, bytes] : want) EXPECT_TRUE(got[name] == bytes) << name << " differs";
    removeBoard(copy);
  }
};

TEST_F(WatchBoard, TwoAccountsAppendedAtOnceAreCheckedInOrderWithTwinwardsBytes) {
  start();
  UserRecord five = dupeSignup();
  UserRecord six = plainSignup("Zed", 6);
  appendBytes(userFile, recordBytes(five) + recordBytes(six));
  ASSERT_TRUE(waitForLog(watcher, "user 6 ")) << watcher.out() << watcher.err();
  EXPECT_EQ(0, stopWatcher(watcher, SIGTERM));
  std::string log = watcher.out();
  EXPECT_EQ(1, countLines(log, "user 5 ")) << log;
  EXPECT_EQ(1, countLines(log, "user 6 ")) << log;
  EXPECT_LT(log.find("user 5 "), log.find("user 6 ")) << log;
  EXPECT_EQ(1, countLines(log,
                          " user 5 \"New\": 3 duplicates (#2, #3, #4); mailed sysop + list + user + #2; "
                          "RESTRICT.CBV; twitted #5, #2; exit 0"))
      << log;
  EXPECT_EQ(1, countLines(log, " user 6 \"Zed\": no duplicates; exit 0")) << log;
  EXPECT_EQ("# twinwatch state of " + board.root + "\nlast 6\n", handledState());
  expectSameAsTwinward({five, six}, {5, 6});
}

TEST_F(WatchBoard, RecordWrittenInTwoStepsIsCheckedOnceAsFinallyWritten) {
  start({}, "2");
  UserRecord blank;
  blank.bytes.fill(0);
  append(blank);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  UserRecord five = dupeSignup();
  rewrite(five, 5);
  ASSERT_TRUE(waitForLog(watcher, "user 5 ")) << watcher.out();
  EXPECT_EQ(0, stopWatcher(watcher, SIGTERM));
  EXPECT_EQ(1, countLines(watcher.out(), "user 5 \"New\": 3 duplicates")) << watcher.out();
  EXPECT_EQ(0, countLines(watcher.out(), "inactive")) << watcher.out();
  expectSameAsTwinward({five}, {5});
}

TEST_F(WatchBoard, InactiveRecordIsCheckedOnceItBecomesActive) {
  start();
  UserRecord five = dupeSignup();
  setInt16(five.bytes, userField::SecurityLevel, 0);
  append(five);
  ASSERT_TRUE(waitForLog(watcher, "user 5 \"New\": inactive")) << watcher.out();
  UserRecord six = plainSignup("Zed", 6);
  append(six);
  ASSERT_TRUE(waitForLog(watcher, "user 6 ")) << watcher.out();
  setInt16(five.bytes, userField::SecurityLevel, 10);
  rewrite(five, 5);
  ASSERT_TRUE(waitForLog(watcher, "user 5 \"New\": 3 duplicates")) << watcher.out();
  EXPECT_EQ(0, stopWatcher(watcher, SIGTERM));
  EXPECT_EQ(1, countLines(watcher.out(), "user 5 \"New\": 3 duplicates")) << watcher.out();
  expectSameAsTwinward({five, six}, {6, 5});
}

// An inactive account is remembered in the state file: a watcher stopped
// (or killed) meanwhile still checks it when it becomes active.
TEST_F(WatchBoard, InactiveRecordIsStillCheckedAfterARestart) {
  start();
  UserRecord five = dupeSignup();
  setInt16(five.bytes, userField::SecurityLevel, 0);
  append(five);
  ASSERT_TRUE(waitForLog(watcher, "user 5 \"New\": inactive")) << watcher.out();
  waitForState("waiting 5\n");
  EXPECT_EQ(128 + SIGKILL, stopWatcher(watcher, SIGKILL));
  setInt16(five.bytes, userField::SecurityLevel, 10);
  rewrite(five, 5);
  start();
  ASSERT_TRUE(waitForLog(watcher, "user 5 \"New\": 3 duplicates")) << watcher.out();
  EXPECT_EQ(0, stopWatcher(watcher, SIGTERM));
  EXPECT_EQ("# twinwatch state of " + board.root + "\nlast 5\n", handledState());
  expectSameAsTwinward({five}, {5});
}

// The sysop closes the account while its check is starting: the checker
// stops at "Inactive account.", and the log must not say it had no
// duplicates; it is checked when it becomes active again.
TEST_F(WatchBoard, AccountMadeInactiveDuringItsCheckIsCheckedWhenActiveAgain) {
  start({{"TWINWATCH_TWINWARD", slowChecker("1")}});
  UserRecord five = dupeSignup();
  append(five);
  waitForState("checking 5\n");
  auto rewriteLevel = [&](int16_t level) {
    setInt16(five.bytes, userField::SecurityLevel, level);
    rewrite(five, 5);
  };
  rewriteLevel(0);
  ASSERT_TRUE(waitForLog(watcher, "user 5 \"New\": inactive (security level 0) at its check")) << watcher.out();
  EXPECT_EQ(0, countLines(watcher.out(), "no duplicates")) << watcher.out();
  rewriteLevel(10);
  ASSERT_TRUE(waitForLog(watcher, "user 5 \"New\": 3 duplicates")) << watcher.out();
  EXPECT_EQ(0, stopWatcher(watcher, SIGTERM));
  expectSameAsTwinward({five}, {5});
}

TEST_F(WatchBoard, KilledHardDuringACheckChecksItAgainAndMissesNone) {
  start({{"TWINWATCH_TWINWARD", slowChecker("30")}});
  UserRecord five = dupeSignup();
  append(five);
  waitForState("checking 5\n");
  EXPECT_EQ(128 + SIGKILL, stopWatcher(watcher, SIGKILL));
  UserRecord six = plainSignup("Zed", 6);
  UserRecord seven = plainSignup("Yan", 7);
  append(six);
  append(seven);
  start();
  ASSERT_TRUE(waitForLog(watcher, "user 7 ")) << watcher.out() << watcher.err();
  EXPECT_EQ(0, stopWatcher(watcher, SIGTERM));
  std::string log = watcher.out();
  EXPECT_EQ(1, countLines(log, "user 5: its check was under way when the watcher stopped; checking it again"))
      << log;
  for (const char* line : {"user 5 \"New\": 3 duplicates", "user 6 \"Zed\"", "user 7 \"Yan\""})
    EXPECT_EQ(1, countLines(log, line)) << line << "\n" << log;
  // The interrupted check did nothing: the files are those of one run each.
  expectSameAsTwinward({five, six, seven}, {5, 6, 7});
}

TEST_F(WatchBoard, AccountsThatArrivedWhileStoppedAreCheckedAfterRestart) {
  start();
  EXPECT_EQ(0, stopWatcher(watcher, SIGTERM));
  std::vector<UserRecord> signups = {plainSignup("Ann", 5), plainSignup("Ben", 6), plainSignup("Cy", 7)};
  for (const UserRecord& r : signups) append(r);
  start();
  ASSERT_TRUE(waitForLog(watcher, "user 7 ")) << watcher.out();
  EXPECT_EQ(0, stopWatcher(watcher, SIGTERM));
  for (const char* line : {"user 5 \"Ann\": no duplicates; exit 0", "user 6 \"Ben\": no duplicates; exit 0",
                           "user 7 \"Cy\": no duplicates; exit 0"})
    EXPECT_EQ(1, countLines(watcher.out(), line)) << watcher.out();
  EXPECT_EQ(0, countLines(watcher.out(), "first start")) << watcher.out();
  expectSameAsTwinward(signups, {5, 6, 7});
}

TEST_F(WatchBoard, UserFileReplacedByRenameAndCutShortIsFollowed) {
  start();
  UserRecord five = plainSignup("Ann", 5);
  writeFileBytes(userFile + ".new", readFileBytes(userFile) + recordBytes(five));
  ASSERT_EQ(0, rename((userFile + ".new").c_str(), userFile.c_str()));
  ASSERT_TRUE(waitForLog(watcher, "user 5 \"Ann\"")) << watcher.out();
  ASSERT_EQ(0, truncate(userFile.c_str(), 3 * kUserRecordSize));
  ASSERT_TRUE(waitForLog(watcher, "USERFILE.DAT now holds 3 accounts, fewer than the 5 handled")) << watcher.out();
  append(plainSignup("Ben", 6));
  ASSERT_TRUE(waitForLog(watcher, "user 4 \"Ben\"")) << watcher.out();
  EXPECT_EQ(0, stopWatcher(watcher, SIGTERM));
  EXPECT_EQ("# twinwatch state of " + board.root + "\nlast 4\n", handledState());
}

TEST_F(WatchBoard, StopSignalDuringACheckLetsItFinishAndSavesTheState) {
  const std::map<int, std::string> names = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    start({{"TWINWATCH_TWINWARD", slowChecker("0.3")}});
    std::string handle = sig == SIGTERM ? "Ann" : sig == SIGINT ? "Ben" : "Cy";
    append(plainSignup(handle, int(fs::file_size(userFile) / kUserRecordSize) + 1));
    std::string n = std::to_string(fs::file_size(userFile) / kUserRecordSize);
    waitForState("checking " + n + "\n");
    EXPECT_EQ(0, stopWatcher(watcher, sig));
    EXPECT_EQ(1, countLines(watcher.out(), "user " + n + " \"" + handle + "\": no duplicates; exit 0"))
        << watcher.out();
    EXPECT_EQ(1, countLines(watcher.out(), "stopped by " + names.at(sig))) << watcher.out();
    EXPECT_EQ("# twinwatch state of " + board.root + "\nlast " + n + "\n", handledState());
  }
}

TEST_F(WatchBoard, FirstStartLeavesTheAccountsThereUnlessFromSaysOtherwise) {
  start();
  EXPECT_EQ(0, stopWatcher(watcher, SIGTERM));
  EXPECT_EQ(1, countLines(watcher.out(), "first start: the 4 accounts already in")) << watcher.out();
  EXPECT_EQ(0, countLines(watcher.out(), "\": ")) << watcher.out();
  EXPECT_EQ("# twinwatch state of " + board.root + "\nlast 4\n", handledState());

  std::vector<std::string> from = args();
  from.insert(from.begin(), {"--from", "3"});
  watcher = startWatcher(from, work);
  ASSERT_TRUE(waitForLog(watcher, "user 4 \"new\"")) << watcher.out();
  EXPECT_EQ(0, stopWatcher(watcher, SIGTERM));
  EXPECT_EQ(1, countLines(watcher.out(), "starting at user 3 (--from)")) << watcher.out();
  EXPECT_EQ(1, countLines(watcher.out(), "user 3 \"Boss\"")) << watcher.out();
}

TEST_F(WatchBoard, SecondWatcherOnTheSameStateRefusesToStart) {
  start();
  RunResult second = runWatcherOnce(args(), work);
  EXPECT_EQ(2, second.exitCode);
  EXPECT_EQ("twinwatch: another twinwatch is following the board " + board.root + "\n", second.errors);
  EXPECT_EQ(0, stopWatcher(watcher, SIGTERM));
  start();
  EXPECT_EQ(0, stopWatcher(watcher, SIGTERM));
}

TEST_F(WatchBoard, StateFileThatCannotBeUsedIsAnErrorNamingIt) {
  const std::string damaged[] = {"", "garbage\n", "last x\n", "last 5", "last -1\n", "last 5\nlast 6\n",
                                 "checking 5\n", "last 5\nchecking 0\n", "last 99999999999\n"};
  for (const std::string& text : damaged) {
    writeFileBytes(statePath, text);
    RunResult r = runWatcherOnce(args(), work);
    EXPECT_EQ(2, r.exitCode) << text;
    EXPECT_NE(std::string::npos, r.errors.find("state file " + statePath + " is damaged")) << r.errors;
    EXPECT_EQ(text, readFileBytes(statePath));
  }
  fs::remove(statePath);
  fs::create_directory(statePath);
  RunResult r = runWatcherOnce(args(), work);
  EXPECT_EQ(2, r.exitCode);
  EXPECT_NE(std::string::npos, r.errors.find("state file " + statePath + " cannot be read")) << r.errors;
}

TEST_F(WatchBoard, ProblemsOfTheBoardAreRetriedAndTheWatcherGoesOn) {
  start();
  fs::rename(userFile, userFile + ".away");
  ASSERT_TRUE(waitForLog(watcher, "", 1));
  for (int i = 0; i < 1500 && countLines(watcher.err(), "trying again in 2 s") == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(1, countLines(watcher.err(), "USERFILE.DAT not found in the board folder or in DataDir \"" +
                                              board.dataDir + "\"; trying again in 1 s"))
      << watcher.err();
  EXPECT_EQ(1, countLines(watcher.err(), "; trying again in 2 s")) << watcher.err();
  fs::rename(userFile + ".away", userFile);
  append(plainSignup("Ann", 5));
  ASSERT_TRUE(waitForLog(watcher, "user 5 \"Ann\"")) << watcher.out() << watcher.err();
  EXPECT_EQ(0, stopWatcher(watcher, SIGTERM));
  EXPECT_EQ(1, countLines(watcher.err(), "following the board again")) << watcher.err();
}

// A check that does not end with exit 0 has not been done: the account
// stays owed and is tried again, with a growing pause, until one does.
TEST_F(WatchBoard, EveryOutcomeOfACheckIsLoggedAndAFailedOneIsTriedAgainUntilItEnds) {
  // Checkers that end each way a check can end.
  struct Outcome {
    const char* script;
    const char* logged;
  } outcomes[] = {
      {"exit 0", "no duplicates; exit 0"},
      {"echo 'twinward: User Number Invalid' >&2; exit 2",
       "not checked; exit 2, stopped: User Number Invalid; tried again in 1 s"},
      {"printf 'I/O error 5 (Input/output error) writing /b/\\033[2J\\n' >&2; exit 1",
       "not checked; exit 1, I/O failure: I/O error 5 (Input/output error) writing /b/\u2190[2J; tried again in 1 s"},
      {"kill -SEGV $$", "not checked; check killed by signal 11; tried again in 1 s"},
  };
  std::string script = work + "/checker";
  writeFileBytes(script, "");
  chmod(script.c_str(), 0755);
  start({{"TWINWATCH_TWINWARD", script}});
  int n = 4;
  for (const Outcome& o : outcomes) {
    writeFileBytes(script + ".new", std::string("#!/bin/sh\n") + o.script + "\n");
    chmod((script + ".new").c_str(), 0755);
    fs::rename(script + ".new", script);
    ++n;
    append(plainSignup("U" + std::to_string(n), n));
    std::string want = "user " + std::to_string(n) + " \"U" + std::to_string(n) + "\": " + o.logged;
    ASSERT_TRUE(waitForLog(watcher, want)) << want << "\n" << watcher.out();
  }
  EXPECT_EQ(std::string::npos, watcher.out().find('\x1b'));
  // Each owed account is tried again until its check ends well, once.
  writeFileBytes(script + ".new", "#!/bin/sh\nexit 0\n");
  chmod((script + ".new").c_str(), 0755);
  fs::rename(script + ".new", script);
  for (int k = 6; k <= 8; ++k) {
    std::string done = "user " + std::to_string(k) + " \"U" + std::to_string(k) + "\": no duplicates; exit 0";
    ASSERT_TRUE(waitForLog(watcher, done)) << watcher.out();
  }
  waitForState("last 8\nfile ");
  EXPECT_EQ(0, stopWatcher(watcher, SIGTERM));
  for (int k = 5; k <= 8; ++k)
    EXPECT_EQ(1, countLines(watcher.out(), "user " + std::to_string(k) + " \"U" + std::to_string(k) + "\": no duplicates"))
        << watcher.out();
  EXPECT_EQ("# twinwatch state of " + board.root + "\nlast 8\n", handledState());
}

TEST_F(WatchBoard, SettingsAreReadAfreshForEachCheck) {
  start();
  append(dupeSignup());
  ASSERT_TRUE(waitForLog(watcher, "user 5 \"")) << watcher.out();
  writeFileBytes(board.root + "/TWINWARD.CFG", "HANDLES=NO\r\n");
  append(makeUser({"Old", "Other Name", "", "", "Q", 10}, 6));
  ASSERT_TRUE(waitForLog(watcher, "user 6 \"")) << watcher.out();
  writeFileBytes(board.root + "/TWINWARD.CFG", "HANDLES=NO\r\nNAMES=NO\r\nPHONE=NO\r\nPASSWORDS=NO\r\n");
  append(makeUser({"Old", "Other Name", "", "", "Q", 10}, 7));
  ASSERT_TRUE(waitForLog(watcher, "user 7 \"")) << watcher.out();
  EXPECT_EQ(0, stopWatcher(watcher, SIGTERM));
  EXPECT_EQ(1, countLines(watcher.out(), "user 6 \"Old\": no duplicates; exit 0")) << watcher.out();
  // The real checker's stop: its status and its line on standard error.
  EXPECT_EQ(1, countLines(watcher.out(), "user 7 \"Old\": not checked; exit 2, stopped: Nothing to do!; tried again in 1 s"))
      << watcher.out();
}

// Debian's dosbox, where it is installed.
std::string dosboxPath() {
  for (const char* dir : {"/usr/bin", "/usr/games", "/usr/local/bin"}) {
    std::string path = std::string(dir) + "/dosbox";
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

// The board inside a real DOS emulator: a DOS command appends the record
// (TYPE stops at a Ctrl-Z, so the record holds none).  dosbox runs
// headless: the dummy SDL video and audio drivers, commands from -c, and a
// last "exit" (this dosbox's -exit waits for a program that -c does not
// start).
TEST_F(WatchBoard, AccountAppendedInsideDosIsCheckedOnceWithTwinwardsBytes) {
  std::string dosbox = dosboxPath();
  if (dosbox.empty()) GTEST_SKIP() << "dosbox is not installed (scripts/deps.sh installs Debian's dosbox)";
  start({}, "1");
  UserRecord five = dupeSignup();
  for (uint8_t& b : five.bytes)
    if (b == 0x1a) b = 0x1b;
  writeFileBytes(board.root + "/NEWUSER.REC", recordBytes(five));
  RunResult dos = runProgram("/usr/bin/timeout",
                             {"120", dosbox, "-c", "mount c " + board.root, "-c", "c:", "-c",
                              "type NEWUSER.REC >> DATA\\USERFILE.DAT", "-c", "exit"},
                             work, {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}, {"HOME", work}});
  ASSERT_EQ(0, dos.exitCode) << dos.screen << dos.errors;
  fs::remove(board.root + "/NEWUSER.REC");
  ASSERT_EQ(5 * kUserRecordSize, fs::file_size(userFile)) << dos.screen;
  ASSERT_TRUE(waitForLog(watcher, "user 5 \"")) << watcher.out() << watcher.err();
  // Let a second check show, were there one.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(0, stopWatcher(watcher, SIGTERM));
  EXPECT_EQ(1, countLines(watcher.out(), "user 5 \"New\": 3 duplicates (#2, #3, #4)")) << watcher.out();
  EXPECT_EQ(1, countLines(watcher.out(), "user 5 ")) << watcher.out();
  expectSameAsTwinward({five}, {5});
}

TEST_F(WatchBoard, HandleIsShownAsGlyphsWithControlBytesInert) {
  start();
  append(makeUser({"a\x1b[2J\x07\x03" "1b\xc4", "Esc Ape", "", "", "E", 10}, 5));
  ASSERT_TRUE(waitForLog(watcher, "user 5 ")) << watcher.out();
  EXPECT_EQ(0, stopWatcher(watcher, SIGTERM));
  EXPECT_EQ(1, countLines(watcher.out(), "user 5 \"a\u2190[2J\u2022\u26651b\u2500\": no duplicates")) << watcher.out();
  EXPECT_EQ(std::string::npos, watcher.out().find('\x1b'));
}

// Holds the lock our programs take on the mail files, as a sysop's
// twinward stopped in the middle of a post holds it.
struct MailLock {
  std::vector<int> fds;
  explicit MailLock(const Board& b) {
    for (const std::string& path : {b.mailDir + "/EMAIL.DAT", b.dataDir + "/SPOOL.NET"}) {
      int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);  // the watcher must not inherit it
      if (fd >= 0 && flock(fd, LOCK_EX) == 0) fds.push_back(fd);
    }
  }
  void release() {
    for (int fd : fds) close(fd);
    fds.clear();
  }
  ~MailLock() { release(); }
};

// A watcher that dies (here by SIGKILL) asks its check to stop the way
// SIGTERM asks: a check that holds SIGTERM over a section, as twinward
// holds it over a mail post, finishes that section.
TEST_F(WatchBoard, DyingWatcherLetsItsCheckFinishWhatItHoldsSignalsOver) {
  std::string marker = work + "/marker";
  std::string script = work + "/holding-checker";
  writeFileBytes(script, "#!/bin/sh\ntrap 'echo asked >> " + marker + "' TERM\necho began >> " + marker +
                             "\nsleep 0.6\necho finished >> " + marker + "\n");
  chmod(script.c_str(), 0755);
  start({{"TWINWATCH_TWINWARD", script}});
  append(plainSignup("Ann", 5));
  ASSERT_TRUE(waitForFileText(marker, "began\n")) << watcher.out();
  EXPECT_EQ(128 + SIGKILL, stopWatcher(watcher, SIGKILL));
  ASSERT_TRUE(waitForFileText(marker, "finished\n")) << readFileBytes(marker);
  EXPECT_EQ("began\nasked\nfinished\n", readFileBytes(marker));
}

// A real twinward waits for the mail lock that another run holds: the
// check is stopped after its time limit, stays owed, and is done once the
// lock is free, with the bytes of one run.
TEST_F(WatchBoard, CheckHungOnTheMailLockIsStoppedInTimeAndDoneLater) {
  MailLock lock(board);
  ASSERT_EQ(2u, lock.fds.size());
  std::vector<std::string> a = args();
  a.insert(a.begin(), {"--check-timeout", "1"});
  watcher = startWatcher(a, work);
  ASSERT_TRUE(waitForLog(watcher, "following ")) << watcher.out() << watcher.err();
  UserRecord five = dupeSignup();
  append(five);
  ASSERT_TRUE(waitForLog(watcher, "user 5: check still running after 1 s; stopping it")) << watcher.out();
  ASSERT_TRUE(waitForLog(watcher, "user 5 \"New\": not checked")) << watcher.out();
  EXPECT_EQ(1, countLines(watcher.out(), "check killed by signal 15; tried again in 1 s")) << watcher.out();
  waitForState("waiting 5\n");
  lock.release();
  ASSERT_TRUE(waitForLog(watcher, "user 5 \"New\": 3 duplicates (#2, #3, #4); mailed")) << watcher.out();
  EXPECT_EQ(0, stopWatcher(watcher, SIGTERM));
  EXPECT_EQ("# twinwatch state of " + board.root + "\nlast 5\n", handledState());
  expectSameAsTwinward({five}, {5});
}

// A check past its time limit that holds SIGTERM, as twinward holds it over
// a mail post, is waited for: never killed in the middle of the post.
TEST_F(WatchBoard, CheckPastItsLimitInsideAPostIsNeverKilled) {
  if (access("/usr/bin/perl", X_OK) != 0) GTEST_SKIP() << "needs perl to block SIGTERM in a stand-in check";
  std::string marker = work + "/posted";
  std::string script = work + "/posting-checker";
  writeFileBytes(script, "#!/usr/bin/perl\nuse POSIX;\nsigprocmask(SIG_BLOCK, POSIX::SigSet->new(SIGTERM));\n"
                         "select(undef, undef, undef, 2.2);\nopen(my $f, '>', '" + marker +
                             "');\nprint $f \"whole\\n\";\nclose($f);\nPOSIX::_exit(0);\n");
  chmod(script.c_str(), 0755);
  std::vector<std::string> a = args();
  a.insert(a.begin(), {"--check-timeout", "0.5"});
  watcher = startWatcher(a, work, {{"TWINWATCH_TWINWARD", script}});
  ASSERT_TRUE(waitForLog(watcher, "following ")) << watcher.out() << watcher.err();
  append(plainSignup("Ann", 5));
  ASSERT_TRUE(waitForLog(watcher, "user 5: the check finishes its mail post first")) << watcher.out();
  ASSERT_TRUE(waitForLog(watcher, "user 5 \"Ann\": ")) << watcher.out();
  EXPECT_EQ(0, stopWatcher(watcher, SIGTERM));
  EXPECT_EQ("whole\n", readFileBytes(marker));
  EXPECT_EQ(1, countLines(watcher.out(), "user 5 \"Ann\": no duplicates; exit 0")) << watcher.out();
}

TEST_F(WatchBoard, StopSignalIsAnsweredWithinTwoSecondsWhileACheckHangs) {
  MailLock lock(board);
  start();
  UserRecord five = dupeSignup();
  append(five);
  waitForState("checking 5\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(0, stopWithin(watcher, SIGTERM, 5000));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(3000));
  EXPECT_EQ(1, countLines(watcher.out(), "stopped by SIGTERM")) << watcher.out();
  EXPECT_EQ("# twinwatch state of " + board.root + "\nlast 5\nwaiting 5\n", handledState());
  lock.release();
  start();
  ASSERT_TRUE(waitForLog(watcher, "user 5 \"New\": 3 duplicates")) << watcher.out();
  EXPECT_EQ(0, stopWatcher(watcher, SIGTERM));
  expectSameAsTwinward({five}, {5});
}

// Settings twinward would stop on: said once, and the account waits for
// them to be mended instead of being passed over.
TEST_F(WatchBoard, BadSettingsAreLoggedOnceAndTheOwedCheckRunsOnceMended) {
  std::string cfg = board.root + "/TWINWARD.CFG";
  writeFileBytes(cfg, std::string(kConfig) + "SETTWITSL=X\r\n");
  start();
  for (int i = 0; i < 250 && countLines(watcher.err(), "twinward would stop") == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(1, countLines(watcher.err(), "twinwatch: TWINWARD.CFG: twinward would stop: "
                                         "Numeric format incorrect on line #10 of TWINWARD.CFG"))
      << watcher.err();
  UserRecord five = dupeSignup();
  append(five);
  ASSERT_TRUE(waitForLog(watcher, "user 5 \"New\": not checked; exit 2, stopped: Numeric format incorrect", 2))
      << watcher.out();
  writeFileBytes(cfg, kConfig);
  ASSERT_TRUE(waitForLog(watcher, "user 5 \"New\": 3 duplicates (#2, #3, #4)")) << watcher.out();
  EXPECT_EQ(0, stopWatcher(watcher, SIGTERM));
  EXPECT_EQ(1, countLines(watcher.err(), "twinward would stop")) << watcher.err();
  EXPECT_EQ(1, countLines(watcher.err(), "twinward takes the settings again")) << watcher.err();
  EXPECT_EQ("# twinwatch state of " + board.root + "\nlast 5\n", handledState());
  expectSameAsTwinward({five}, {5});
}

// cp backup USERFILE.DAT: the file is emptied, then filled again in pieces.
TEST_F(WatchBoard, BackupCopiedOverTheFileIsNotTakenForNewSignups) {
  for (int k = 5; k <= 24; ++k) append(plainSignup("P" + std::to_string(k), k));
  start();
  std::string backup = readFileBytes(userFile);
  ASSERT_EQ(0, truncate(userFile.c_str(), 0));
  for (size_t at = 0; at < backup.size(); at += 7 * kUserRecordSize) {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    appendBytes(userFile, backup.substr(at, 7 * kUserRecordSize));
  }
  ASSERT_TRUE(waitForLog(watcher, "USERFILE.DAT settled with 24 accounts; going on after user 24")) << watcher.out();
  append(plainSignup("Neo", 25));
  ASSERT_TRUE(waitForLog(watcher, "user 25 \"Neo\": ")) << watcher.out();
  EXPECT_EQ(0, stopWatcher(watcher, SIGTERM));
  EXPECT_EQ(1, countLines(watcher.out(), "\": ")) << watcher.out();
  EXPECT_EQ("# twinwatch state of " + board.root + "\nlast 25\n", handledState());
}

// A backup with fewer accounts renamed in: the signups after it are new,
// each checked once under its own handle.
TEST_F(WatchBoard, BackupWithFewerAccountsRenamedInHasItsNewSignupsChecked) {
  std::string before = readFileBytes(userFile);
  start();
  append(plainSignup("Ann", 5));
  append(plainSignup("Ben", 6));
  ASSERT_TRUE(waitForLog(watcher, "user 6 \"Ben\"")) << watcher.out();
  std::vector<UserRecord> signups = {plainSignup("Cy", 15), plainSignup("Dee", 16), plainSignup("Eve", 17)};
  std::string restored = before;
  for (const UserRecord& r : signups) restored += recordBytes(r);
  writeFileBytes(userFile + ".new", restored);
  ASSERT_EQ(0, rename((userFile + ".new").c_str(), userFile.c_str()));
  ASSERT_TRUE(waitForLog(watcher, "user 7 \"Eve\"")) << watcher.out();
  EXPECT_EQ(0, stopWatcher(watcher, SIGTERM));
  std::string log = watcher.out();
  EXPECT_EQ(1, countLines(log, "going on after user 4")) << log;
  for (const char* line : {"user 5 \"Cy\": no duplicates", "user 6 \"Dee\": no duplicates", "user 7 \"Eve\""})
    EXPECT_EQ(1, countLines(log, line)) << line << "\n" << log;
  EXPECT_EQ(5, countLines(log, "\": ")) << log;
}

// A signup after the restore that shares the real name of an account the
// watcher handled (a caller back under a new handle) is new, not handled.
TEST_F(WatchBoard, TwinSignupAfterARestoredBackupIsChecked) {
  std::string before = readFileBytes(userFile);
  start();
  append(plainSignup("Ann", 5));
  append(plainSignup("Ben", 6));
  ASSERT_TRUE(waitForLog(watcher, "user 6 \"Ben\"")) << watcher.out();
  UserRecord twin = makeUser({"Benny", "Ben Real", "555-100-0006", "", "PWBENNY", 10}, 15);
  writeFileBytes(userFile + ".new", before + recordBytes(twin) + recordBytes(plainSignup("Dee", 16)));
  ASSERT_EQ(0, rename((userFile + ".new").c_str(), userFile.c_str()));
  ASSERT_TRUE(waitForLog(watcher, "user 6 \"Dee\"")) << watcher.out();
  EXPECT_EQ(0, stopWatcher(watcher, SIGTERM));
  std::string log = watcher.out();
  EXPECT_EQ(1, countLines(log, "going on after user 4")) << log;
  EXPECT_EQ(1, countLines(log, "user 5 \"Benny\"")) << log;
}

TEST_F(WatchBoard, FileReplacedWhileStoppedIsNotCheckedAgainAtTheStart) {
  start();
  EXPECT_EQ(0, stopWatcher(watcher, SIGTERM));
  std::string other;
  for (int k = 1; k <= 6; ++k) other += recordBytes(plainSignup("Q" + std::to_string(k), 40 + k));
  writeFileBytes(userFile, other);
  start();
  ASSERT_TRUE(waitForLog(watcher, "is not the file handled before (6 accounts; 4 were handled)")) << watcher.out();
  append(plainSignup("Ann", 7));
  ASSERT_TRUE(waitForLog(watcher, "user 7 \"Ann\"")) << watcher.out();
  EXPECT_EQ(0, stopWatcher(watcher, SIGTERM));
  EXPECT_EQ(1, countLines(watcher.out(), "\": ")) << watcher.out();
}

// Two watchers on one board would check each signup twice, whatever state
// file each keeps and whichever path leads each to the board.
TEST_F(WatchBoard, SecondWatcherOnTheSameBoardRefusesWhateverItsStateFile) {
  start();
  std::string link = work + "/board-link";
  ASSERT_EQ(0, symlink(board.root.c_str(), link.c_str()));
  WatcherProcess second = startWatcher({"--state", work + "/other.state", link}, work);
  EXPECT_EQ(2, stopWithin(second, 0, 6000));
  EXPECT_NE(std::string::npos, second.err().find("another twinwatch is following the board " + board.root))
      << second.err();
  EXPECT_EQ(0, stopWatcher(watcher, SIGTERM));
}

TEST_F(WatchBoard, FromKeepsTheAccountsWaitingToBecomeActive) {
  start();
  UserRecord five = dupeSignup();
  setInt16(five.bytes, userField::SecurityLevel, 0);
  append(five);
  waitForState("waiting 5\n");
  EXPECT_EQ(0, stopWatcher(watcher, SIGTERM));
  append(plainSignup("Zed", 6));
  std::vector<std::string> from = args();
  from.insert(from.begin(), {"--from", "7"});
  watcher = startWatcher(from, work);
  ASSERT_TRUE(waitForLog(watcher, "following ")) << watcher.out() << watcher.err();
  setInt16(five.bytes, userField::SecurityLevel, 10);
  rewrite(five, 5);
  ASSERT_TRUE(waitForLog(watcher, "user 5 \"New\": 3 duplicates")) << watcher.out();
  EXPECT_EQ(0, stopWatcher(watcher, SIGTERM));
  EXPECT_EQ(0, countLines(watcher.out(), "user 6 ")) << watcher.out();
  EXPECT_EQ("# twinwatch state of " + board.root + "\nlast 6\n", handledState());
}

// The outcome of a check is saved before anything else: here the log line
// that follows it blocks (its pipe is full), and a hard kill then must not
// have the account checked again.
TEST_F(WatchBoard, CheckThatEndedIsSavedBeforeItsLogLine) {
  int pipeFds[2];
  ASSERT_EQ(0, pipe2(pipeFds, O_CLOEXEC));
  fcntl(pipeFds[0], F_SETPIPE_SZ, 4096);
  // The log goes into the pipe in place of the file named here.
  watcher = startProgram({.exe = TWINWATCH_EXE,
                          .args = args(),
                          .env = {{"TWINWATCH_TWINWARD", TWINWARD_EXE}},
                          .outPath = work + "/piped.out",
                          .errPath = work + "/piped.err",
                          .inChild = [&] { dup2(pipeFds[1], 1); }});
  ASSERT_GE(watcher.pid, 0);
  close(pipeFds[1]);
  // Read the log until the watcher follows the board, then fill the pipe.
  std::string log;
  char buf[4096];
  while (log.find("following ") == std::string::npos) {
    ssize_t n = read(pipeFds[0], buf, sizeof buf);
    ASSERT_GT(n, 0) << log;
    log.append(buf, size_t(n));
  }
  int reader = open(("/proc/self/fd/" + std::to_string(pipeFds[0])).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::string filler(4096, 'x');
  while (write(reader, filler.data(), filler.size()) > 0 || write(reader, filler.data(), 1) > 0) {
  }
  UserRecord five = dupeSignup();
  append(five);
  for (int i = 0; i < 500 && handledState() != "# twinwatch state of " + board.root + "\nlast 5\n"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ("# twinwatch state of " + board.root + "\nlast 5\n", handledState());
  EXPECT_EQ(128 + SIGKILL, stopWatcher(watcher, SIGKILL));
  close(reader);
  close(pipeFds[0]);
  start();
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_EQ(0, stopWatcher(watcher, SIGTERM));
  EXPECT_EQ(0, countLines(watcher.out(), "user 5 \"") + countLines(watcher.out(), "user 5:")) << watcher.out();
  expectSameAsTwinward({five}, {5});
}

// The watcher's address space limited to a few MB above what it uses once
// started, on a board whose USERFILE.DAT is far larger: it reads the file
// in bounded pieces, and a check is done once.  The check itself runs
// without the limit (its script lifts the soft limit).
TEST_F(WatchBoard, LargeUserFileIsFollowedInBoundedMemory) {
  std::string users;
  for (int k = 5; k <= 40000; ++k)
    users += recordBytes(makeUser({"U" + std::to_string(k), "Real " + std::to_string(k), "", "", "PW" + std::to_string(k), 10}, k));
  appendBytes(userFile, users);
  users.clear();
  users.shrink_to_fit();
  std::string script = work + "/unlimited-twinward";
  writeFileBytes(script, std::string("#!/bin/sh\nulimit -S -v unlimited\nexec ") + TWINWARD_EXE + " \"$@\"\n");
  chmod(script.c_str(), 0755);
  start({{"TWINWATCH_TWINWARD", script}});
  std::ifstream status("/proc/" + std::to_string(watcher.pid) + "/status");
  uint64_t vmKb = 0;
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) vmKb = std::stoull(line.substr(7));
  ASSERT_GT(vmKb, 0u);
  rlimit limit{(vmKb + 16 * 1024) * 1024, RLIM_INFINITY};
  ASSERT_EQ(0, prlimit(watcher.pid, RLIMIT_AS, &limit, nullptr));
  append(plainSignup("Ann", 40001));
  ASSERT_TRUE(waitForLog(watcher, "user 40001 \"Ann\": no duplicates; exit 0")) << watcher.out() << watcher.err();
  EXPECT_EQ(0, stopWatcher(watcher, SIGTERM)) << watcher.err();
  EXPECT_EQ("# twinwatch state of " + board.root + "\nlast 40001\n", handledState());
}

// A board folder whose path escapes to more bytes than a file name holds.
TEST_F(WatchBoard, StateFileOfALongBoardPathHasABoundedName) {
  std::string deep = work + "/";
  for (int i = 0; i < 45; ++i) deep += "\xc3\xa9";
  // The path record's folders are short: the board's own folder (".").
  fs::create_directory(deep);
  writeFileBytes(deep + "/SYSPATHS.CFG", sysPathsBytes(".", ".", ".", "."));
  writeFileBytes(deep + "/TWINWARD.CFG", kConfig);
  std::string users;
  for (const UserRecord& r : firstUsers()) users += recordBytes(r);
  writeFileBytes(deep + "/USERFILE.DAT", users);
  std::string stateDir = work + "/state";
  WatcherProcess w = startWatcher({"--settle", "0.3", "--poll", "0.5", deep}, work, {{"STATE_DIRECTORY", stateDir}});
  bool saved = false;
  for (int i = 0; i < 250 && !saved; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (fs::exists(stateDir))
      for (const auto& e : fs::directory_iterator(stateDir))
        saved = saved || e.path().extension() == ".state";
  }
  EXPECT_EQ(0, stopWatcher(w, SIGTERM));
  EXPECT_TRUE(saved) << w.out() << w.err();
}

TEST_F(WatchBoard, BlankHandleIsNamedBlank) {
  start();
  UserRecord five = plainSignup("Ann", 5);
  setField(five.bytes, userField::Handle, std::string(40, ' '));
  append(five);
  ASSERT_TRUE(waitForLog(watcher, "user 5 ")) << watcher.out();
  EXPECT_EQ(0, stopWatcher(watcher, SIGTERM));
  EXPECT_EQ(1, countLines(watcher.out(), "user 5 (blank): no duplicates; exit 0")) << watcher.out();
}

// As root, checks would write with root's rights in folders another
// account may change.
TEST_F(WatchBoard, RootRefusesABoardAnotherUserOwnsUnlessAllowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  ASSERT_EQ(0, chown(board.root.c_str(), 4242, 4242));
  for (std::vector<std::string> a : {args(), std::vector<std::string>{"--prepare", board.root}}) {
    WatcherProcess w = startWatcher(a, work);
    EXPECT_EQ(2, stopWithin(w, 0, 5000)) << a[0];
    EXPECT_NE(std::string::npos,
              w.err().find("twinwatch: running as root on the board " + board.root + ", which user 4242 owns"))
        << w.err();
    EXPECT_NE(std::string::npos, w.err().find("--allow-root")) << w.err();
  }
  std::vector<std::string> allowed = args();
  allowed.insert(allowed.begin(), "--allow-root");
  watcher = startWatcher(allowed, work);
  ASSERT_TRUE(waitForLog(watcher, "following ")) << watcher.out() << watcher.err();
  EXPECT_EQ(0, stopWatcher(watcher, SIGTERM));
  ASSERT_EQ(0, chown(board.root.c_str(), 0, 0));
}

}  // namespace

}  // namespace twin::test
