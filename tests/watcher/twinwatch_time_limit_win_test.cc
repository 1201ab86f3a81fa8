// twinwatch on Windows with a check past its time limit: a real twinward
// hung on the mail lock is ended and checked again later; a check inside
// a mail post is never ended in it, not even when the watcher dies.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/command_line.h"
#include "platform/files.h"
#include "platform/win_system.h"
#include "support/board.h"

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
  std::ofstream out(b.dataDir + "/USERFILE.DAT", std::ios::app | std::ios::binary);
  out.write(reinterpret_cast<const char*>(r.bytes.data()), std::streamsize(r.bytes.size()));
}

// The number of lines of the log holding text.
int countLines(const std::string& log, const std::string& text) {
  std::istringstream in(log);
  int n = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find(text) != std::string::npos) ++n;
  return n;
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

// twinwatch run in the background with its log in files; ended hard by
// the test (a program without a console cannot be asked to stop).
struct Watcher {
  HANDLE process = nullptr;
  std::string outPath, errPath;
  std::string out() const { return readFileBytes(outPath); }
  std::string err() const { return readFileBytes(errPath); }
  void start(const std::vector<std::string>& args, const std::string& logDir) {
    outPath = logDir + "/watch.out";
    errPath = logDir + "/watch.err";
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out = CreateFileW(wideText(outPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             CREATE_ALWAYS, 0, nullptr);
    HANDLE err = CreateFileW(wideText(errPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = INVALID_HANDLE_VALUE;
    si.hStdOutput = out;
    si.hStdError = err;
    std::wstring wide = wideText(windowsCommandLine(TWINWATCH_EXE, args));
    PROCESS_INFORMATION pi{};
    BOOL ok = CreateProcessW(nullptr, wide.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    CloseHandle(out);
    CloseHandle(err);
    ASSERT_TRUE(ok) << "cannot start twinwatch: Windows error " << GetLastError();
    CloseHandle(pi.hThread);
    process = pi.hProcess;
  }
  // Waits until the log holds `times` lines with text; false after 30 s.
  bool waitForLog(const std::string& text, int times = 1) const {
    for (int i = 0; i < 1500; ++i) {
      if (countLines(out(), text) >= times) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  void kill() {
    if (!process) return;
    TerminateProcess(process, 1);
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
    process = nullptr;
  }
  ~Watcher() { kill(); }
};

// Waits up to 10 s for the file to hold text.
bool waitForText(const std::string& path, const std::string& text) {
  for (int i = 0; i < 500; ++i) {
    if (readFileBytes(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

struct WatchOnWindows : ::testing::Test {
  Board board = newBoard();
  std::string work = makeBoard("", "/tmp").root;
  std::string marker = work + "/marker";
  Watcher watcher;
  ~WatchOnWindows() override {
    watcher.kill();
    removeBoard(board);
    fs::remove_all(work);
    SetEnvironmentVariableW(L"TWINWATCH_TWINWARD", nullptr);
    SetEnvironmentVariableW(L"TWIN_STAND_IN_AS", nullptr);
  }
  void start(const std::string& timeout, const std::string& checker, const std::string& standInAs = "") {
    // The checks run with the fixed clock of the test runs, so that their mail compares.
    SetEnvironmentVariableW(L"TWINWARD_FAKE_TIME", L"1994-09-06 19:00:00.00");
    SetEnvironmentVariableW(L"TWINWARD_FAULT", nullptr);
    SetEnvironmentVariableW(L"TWINWATCH_TWINWARD", wideText(checker).c_str());
    if (!standInAs.empty()) SetEnvironmentVariableW(L"TWIN_STAND_IN_AS", wideText(standInAs).c_str());
    watcher.start({"--check-timeout", timeout, "--settle", "0.3", "--poll", "0.5", "--state", work + "/board.state",
                   board.root},
                  work);
    ASSERT_TRUE(watcher.waitForLog("following ")) << watcher.out() << watcher.err();
  }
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
  ASSERT_TRUE(watcher.waitForLog("user 4: check still running after 1 s; stopping it")) << watcher.out();
  ASSERT_TRUE(watcher.waitForLog("user 4 \"New\": not checked")) << watcher.out();
  EXPECT_EQ(1, countLines(watcher.out(), "check killed by signal")) << watcher.out();
  lock.release();
  ASSERT_TRUE(watcher.waitForLog("user 4 \"New\": 2 duplicates (#2, #3); mailed")) << watcher.out();
  watcher.kill();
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
    ASSERT_TRUE(waitForText(marker, "began\n")) << watcher.out() << watcher.err();
    if (watcherDies) {
      watcher.kill();
    } else {
      EXPECT_TRUE(watcher.waitForLog(": the check finishes its mail post first")) << watcher.out();
    }
    ASSERT_TRUE(waitForText(marker, "whole\n")) << watcher.out();
    EXPECT_EQ("began\nwhole\n", readFileBytes(marker));
    if (!watcherDies) {
      EXPECT_TRUE(watcher.waitForLog("\"Ann0\": ")) << watcher.out();
      EXPECT_EQ(0, countLines(watcher.out(), "killed")) << watcher.out();
    }
    watcher.kill();
  }
}

// A watcher that dies ends its check outside a post, and what the check
// started with it.
TEST_F(WatchOnWindows, DyingWatcherEndsItsCheckOutsideAPost) {
  start("300", TWIN_CHILD_STAND_IN_EXE, "spawn|1500|" + marker);
  appendRecord(board, dupeSignup());
  ASSERT_TRUE(waitForText(marker, "started\n")) << watcher.out() << watcher.err();
  watcher.kill();
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ("started\n", readFileBytes(marker));
}

}  // namespace twin::test
