// twinwatch on Windows with a check past its time limit: a real twinward
// hung on the mail lock is ended and checked again later; a check inside
// a mail post is never ended in it, not even when the watcher dies.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "platform/files.h"
#include "support/board.h"
#include "watcher/watcher_process.h"

namespace twin::test {

namespace {

namespace fs = std::filesystem;

const char kConfig[] =
    "TWITPHONE=1\r\nTWITEXEMPTSL=50\r\nRESTRICT=1\r\nSETTWITSL=5\r\nSETTWITCREDITS=0\r\n"
    "SETEXTRA1=Dupe\r\nSETTWITFLAGON=t\r\nTWITALL=YES\r\nSYSOPMAILONLY=NO\r\n";

Board newBoard() {
  Board b = makeBoard(kConfig);
  writeUsers(b, {makeUser({"Sysop", "Sam Sysop", "", "", "SYSPW", 255}, 1),
                 makeUser({"Old", "Old Caller", "555-777-0000", "", "OLDPW", 5}, 2),
                 makeUser({"Boss", "Big Boss", "", "555-777-0001", "BOSSPW", 60}, 3)});
  writeFileBytes(b.dataDir + "/RESTRICT.CBV", "");
  writeFileBytes(b.dataDir + "/SPOOL.NET", "");
  return b;
}

UserRecord dupeSignup() { return makeUser({"New", "New Caller", "555-777-0000", "555-777-0001", "NEWPW", 10}, 4); }

// The bytes of a record, appended to USERFILE.DAT as the host appends one.
void appendRecord(const Board& b, const UserRecord& r) {
  std::ofstream(b.dataDir + "/USERFILE.DAT", std::ios::app | std::ios::binary) << recordBytes(r);
}

// Holds the lock our programs take on the mail files, as a sysop's
// twinward stopped in the middle of a post holds it.
struct MailLock {
  FileSystem fs;
  std::vector<File> files;
  explicit MailLock(const Board& b) {
    for (const std::string& path : {b.mailDir + "/EMAIL.DAT", b.dataDir + "/SPOOL.NET"}) {
      files.push_back(openFile(fs, path, OpenMode::ReadWrite));
      lockFile(fs, files.back());
    }
  }
  void release() {
    for (File& f : files) closeFile(fs, f);
    files.clear();
  }
  ~MailLock() { release(); }
};

struct WatchOnWindows : ::testing::Test {
  Board board = newBoard();
  std::string work = makeBoard("", "/tmp").root;
  std::string marker = work + "/marker";
  WatcherProcess watcher;
  ~WatchOnWindows() override {
    killProgram(watcher);
    removeBoard(board);
    fs::remove_all(work);
  }
  // twinwatch with its checks run by checker (as standInAs, for the stand-in).
  void start(const std::string& timeout, const std::string& checker, const std::string& standInAs = "") {
    std::map<std::string, std::string> env{{"TWINWATCH_TWINWARD", checker}};
    if (!standInAs.empty()) env["TWIN_STAND_IN_AS"] = standInAs;
    watcher = startWatcher({"--check-timeout", timeout, "--settle", "0.3", "--poll", "0.5", "--state",
                            work + "/board.state", board.root},
                           work, env);
    ASSERT_TRUE(waitForLog(watcher, "following ")) << watcher.out() << watcher.err();
  }
  // The watcher ended hard (a program without a console cannot be asked to stop).
  void kill() { killProgram(watcher); }
};

}  // namespace

// A real twinward waits for the mail lock that another run holds: the
// check is ended after its time limit, stays owed, and is done once the
// lock is free, with the bytes of one run.
TEST_F(WatchOnWindows, CheckHungOnTheMailLockIsEndedInTimeAndDoneLater) {
  MailLock lock(board);
  start("1", TWINWARD_EXE);
  UserRecord four = dupeSignup();
  appendRecord(board, four);
  ASSERT_TRUE(waitForLog(watcher, "user 4: check still running after 1 s; stopping it")) << watcher.out();
  ASSERT_TRUE(waitForLog(watcher, "user 4 \"New\": not checked")) << watcher.out();
  EXPECT_EQ(1, countLines(watcher.out(), "check killed by signal")) << watcher.out();
  lock.release();
  ASSERT_TRUE(waitForLog(watcher, "user 4 \"New\": 2 duplicates (#2, #3); mailed")) << watcher.out();
  kill();
  Board copy = newBoard();
  appendRecord(copy, four);
  ASSERT_EQ(0, runTwinward(copy, {"4"}).exitCode);
  for (const char* name : {"/DATA/USERFILE.DAT", "/MAIL/EMAIL.DAT", "/MAIL/EMAIL.BIN", "/DATA/SPOOL.NET"})
    EXPECT_TRUE(readFileBytes(copy.root + name) == readFileBytes(board.root + name)) << name << " differs";
  removeBoard(copy);
}

// A check past its time limit that holds its stops, as twinward holds them
// over a mail post, is waited for; so is one whose watcher dies meanwhile.
TEST_F(WatchOnWindows, CheckInsideAPostIsNeverEndedInIt) {
  for (bool watcherDies : {false, true}) {
    SCOPED_TRACE(watcherDies ? "the watcher dies" : "the time limit passes");
    fs::remove(marker);
    start("0.5", TWIN_CHILD_STAND_IN_EXE, "hold|2500|" + marker);
    appendRecord(board, makeUser({"Ann" + std::to_string(watcherDies), "Ann", "", "", "PW", 10}, 4 + watcherDies));
    ASSERT_TRUE(waitForFileText(marker, "began\n")) << watcher.out() << watcher.err();
    if (watcherDies) {
      kill();
    } else {
      EXPECT_TRUE(waitForLog(watcher, ": the check finishes its mail post first")) << watcher.out();
    }
    ASSERT_TRUE(waitForFileText(marker, "whole\n")) << watcher.out();
    EXPECT_EQ("began\nwhole\n", readFileBytes(marker));
    if (!watcherDies) {
      EXPECT_TRUE(waitForLog(watcher, "\"Ann0\": ")) << watcher.out();
      EXPECT_EQ(0, countLines(watcher.out(), "killed")) << watcher.out();
    }
    kill();
  }
}

// A watcher that dies ends its check outside a post, and what the check
// started with it.
TEST_F(WatchOnWindows, DyingWatcherEndsItsCheckOutsideAPost) {
  start("300", TWIN_CHILD_STAND_IN_EXE, "spawn|1500|" + marker);
  appendRecord(board, dupeSignup());
  ASSERT_TRUE(waitForFileText(marker, "started\n")) << watcher.out() << watcher.err();
  kill();
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ("started\n", readFileBytes(marker));
}

}  // namespace twin::test
