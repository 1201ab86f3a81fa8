// The user file while the host writes it: a change the host makes during a
// run survives the twitting, a record the host is rewriting is never
// written back torn or stale, and an account the host is appending is
// checked rather than reported as a broken file.  The host here is a real
// process writing the file as the board does, without locks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "support/board.h"
#include "support/scenario_boards.h"

namespace twin::test {

namespace {

using namespace std::chrono_literals;

// Starts a program in dir with its output thrown away.
StartedProgram startQuiet(const std::string& exe, const std::vector<std::string>& args, const std::string& dir) {
  return startProgram({.exe = exe, .args = args, .dir = dir, .outPath = "/dev/null", .errPath = "/dev/null"});
}

// Waits for a forked process of the test; its exit code, or 128 + the
// signal that ended it.
int exitCodeOf(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Waits until a file exists; false after 20 seconds.
bool awaitFile(const std::string& path) {
  for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;) {
    if (fileExists(path)) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

// Writes bytes into record n at a field offset, as the host does.
void hostWrite(const Board& b, int32_t n, size_t offset, const std::string& bytes) {
  int fd = open((b.dataDir + "/USERFILE.DAT").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ssize_t(bytes.size()), pwrite(fd, bytes.data(), bytes.size(), off_t((n - 1) * 1048 + offset)));
  close(fd);
}

// The byte offsets a twit may write: security level, credits, flags, extras.
bool twitByte(size_t at) {
  auto in = [at](FieldSpec f) { return at >= f.offset && at < f.offset + f.width; };
  return in(userField::SecurityLevel) || in(userField::Credits) || in(userField::Flags) ||
         (at >= userField::Extra(1).offset && at < userField::Extra(8).offset + 12);
}

const char* const kTwitAll =
    "TWITHANDLES=1\r\nTWITALL=YES\r\nSYSOPMAILONLY=YES\r\nSETTWITSL=5\r\nSETTWITCREDITS=7\r\n"
    "SETTWITFLAGON=T\r\nSETEXTRA1=TWITTED\r\n";

}  // namespace

// The host changes bytes 1000-1003 of the checked account while the run
// waits for the mail lock to post its report, and those of the duplicate
// while the run posts the duplicate's notice: both changes stay, and both
// accounts are twitted.
TEST(LiveHost, HostChangesDuringTheRunSurviveTheTwit) {
  Board b = makeBoard(kTwitAll);
  writeHandleTwins(b);
  int lock = open((b.mailDir + "/EMAIL.DAT").c_str(), O_RDWR);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(0, flock(lock, LOCK_EX));
  StartedProgram run = startQuiet(TWINWARD_EXE, {"2"}, b.root);
  // The report is composed; its post waits for the lock.
  ASSERT_TRUE(awaitFile(b.workDir + "/S2.DUP"));
  hostWrite(b, 2, 1000, "HOST");
  ASSERT_EQ(0, flock(lock, LOCK_UN));
  // The lock comes back to us once the run has posted the report under it;
  // the duplicate's notice then waits for it.
  while (flock(lock, LOCK_EX | LOCK_NB) == 0) {
    if (readFileBytes(b.mailDir + "/EMAIL.DAT").size() >= 582) break;  // posted already
    ASSERT_EQ(0, flock(lock, LOCK_UN));
    std::this_thread::sleep_for(50us);
  }
  ASSERT_EQ(0, flock(lock, LOCK_EX));
  ASSERT_TRUE(awaitFile(b.workDir + "/2.DUP"));
  hostWrite(b, 1, 1000, "HOST");
  ASSERT_EQ(0, flock(lock, LOCK_UN));
  close(lock);
  EXPECT_EQ(0, finishProgram(run).exitCode);
  std::vector<UserRecord> users = readUsers(b);
  ASSERT_EQ(2u, users.size());
  for (const UserRecord& u : users) {
    EXPECT_EQ("HOST", std::string(wholeField(u.bytes, FieldSpec{1000, 4})));
    EXPECT_EQ(5, securityLevel(u));
    EXPECT_EQ("T", std::string(wholeField(u.bytes, userField::Flag('T'))));
  }
  removeBoard(b);
}

// A host process keeps rewriting eight accounts whole, one every 0.1 ms,
// each in two writes (a torn state lasts between them), and before each
// rewrite checks that
// every byte a twit does not set is still what it wrote last.  Rounds of
// eight checkers, each twitting all eight accounts, and a lister run
// meanwhile; no run may write back a stale or torn copy.
TEST(LiveHost, ARecordTheHostRewritesIsNeverWrittenBackTornOrStale) {
  constexpr int kAccounts = 8;
  Board b = makeBoard(kTwitAll);
  std::vector<UserRecord> users;
  for (int i = 1; i <= kAccounts; ++i)
    users.push_back(makeUser({i % 2 ? "Twin" : "TWIN", "Name " + std::to_string(i), "", "", "pw"}, i));
  writeUsers(b, users);

  pid_t host = fork();
  if (host == 0) {
    static volatile sig_atomic_t stop = 0;
    signal(SIGTERM, [](int) { stop = 1; });
    int fd = open((b.dataDir + "/USERFILE.DAT").c_str(), O_RDWR);
    std::vector<UserRecord> last = users;
    int stale = 0;
    // Compares what the file holds outside the twit fields with what the
    // host wrote last.
    auto check = [&](size_t k) {
      UserRecord now;
      if (pread(fd, now.bytes.data(), 1048, off_t(k * 1048)) != 1048) return false;
      for (size_t at = 0; at < 1048; ++at)
        if (!twitByte(at) && now.bytes[at] != last[k].bytes[at]) return false;
      return true;
    };
    for (uint8_t version = 1; !stop; ++version) {
      for (size_t k = 0; k < last.size(); ++k) {
        if (!check(k)) ++stale;
        UserRecord next = users[k];
        for (size_t at = 0; at < 1048; ++at) {
          bool named = at < 80 || (at >= 165 && at < 197) || twitByte(at);
          if (!named) next.bytes[at] = version;
        }
        if (pwrite(fd, next.bytes.data(), 524, off_t(k * 1048)) != 524 ||
            pwrite(fd, next.bytes.data() + 524, 524, off_t(k * 1048 + 524)) != 524)
          _exit(100);
        last[k] = next;
        usleep(100);
      }
    }
    for (size_t k = 0; k < last.size(); ++k)
      if (!check(k)) ++stale;
    _exit(std::min(stale, 99));
  }

  for (int round = 0; round < 6; ++round) {
    std::vector<StartedProgram> runs;
    for (int n = 1; n <= kAccounts; ++n) runs.push_back(startQuiet(TWINWARD_EXE, {std::to_string(n)}, b.root));
    runs.push_back(startQuiet(TWINROLL_EXE, {}, b.root));
    int failed = 0;
    for (StartedProgram& p : runs) failed += finishProgram(p).exitCode != 0;
    EXPECT_EQ(0, failed) << "round " << round;
  }
  kill(host, SIGTERM);
  EXPECT_EQ(0, exitCodeOf(host)) << "runs wrote back bytes the host had changed since";
  removeBoard(b);
}

// A host process appends whole accounts, each in two writes a moment
// apart; every checker run meanwhile ends normally.
TEST(LiveHost, AnAccountTheHostIsAppendingIsWaitedFor) {
  Board b = makeBoard("TWITHANDLES=1\r\n");
  writeHandleTwins(b);
  pid_t host = fork();
  if (host == 0) {
    static volatile sig_atomic_t stop = 0;
    signal(SIGTERM, [](int) { stop = 1; });
    int fd = open((b.dataDir + "/USERFILE.DAT").c_str(), O_WRONLY | O_APPEND);
    for (int n = 3; !stop; ++n) {
      UserRecord r = makeUser({"New" + std::to_string(n), "Caller " + std::to_string(n), "", "", "x"}, n);
      if (write(fd, r.bytes.data(), 600) != 600) _exit(1);
      usleep(1000);
      if (write(fd, r.bytes.data() + 600, 448) != 448) _exit(1);
      usleep(500);
    }
    _exit(0);
  }
  int failed = 0;
  for (int i = 0; i < 200; ++i)
    if (runProgram({.exe = TWINWARD_EXE, .args = {"2"}, .dir = b.root, .outPath = "/dev/null"}).exitCode != 0) ++failed;
  kill(host, SIGTERM);
  EXPECT_EQ(0, exitCodeOf(host));
  EXPECT_EQ(0, failed) << "of 200 runs";
  removeBoard(b);
}

// A host process appends accounts, one whole record per write, while
// twinhost imports 2,000: no account of either is lost or overwritten, and
// the user numbers reported are where the imported records landed.
TEST(LiveHost, AnImportNeverOverwritesAccountsTheHostAppends) {
  Board b = makeBoard();
  writeUsers(b, {makeUser({"SysOp", "Sam Sysop", "", "", "pw"}, 1)});
  std::string csv;
  for (int i = 1; i <= 2000; ++i) csv += "Imported" + std::to_string(i) + ",Name,555-0100,,pw,10\n";
  writeFileBytes(b.root + "/accounts.csv", csv);
  pid_t host = fork();
  if (host == 0) {
    static volatile sig_atomic_t stop = 0;
    signal(SIGTERM, [](int) { stop = 1; });
    int fd = open((b.dataDir + "/USERFILE.DAT").c_str(), O_WRONLY | O_APPEND);
    for (int n = 1; !stop; ++n) {
      UserRecord r = makeUser({"Host" + std::to_string(n), "Caller", "", "", "x"}, n);
      if (write(fd, r.bytes.data(), 1048) != 1048) _exit(1);
      usleep(200);
    }
    _exit(0);
  }
  std::this_thread::sleep_for(5ms);
  RunResult r = runProgram(TWINHOST_EXE, {"import", b.root, b.root + "/accounts.csv"}, b.root);
  kill(host, SIGTERM);
  EXPECT_EQ(0, exitCodeOf(host));
  ASSERT_EQ(0, r.exitCode) << r.errors;

  std::vector<UserRecord> users = readUsers(b);
  int imported = 0, firstImported = 0, lastImported = 0, hostNext = 1;
  for (size_t i = 0; i < users.size(); ++i) {
    std::string handle = handleValue(users[i]);
    if (handle.rfind("Imported", 0) == 0) {
      EXPECT_EQ("Imported" + std::to_string(++imported), handle) << "user " << i + 1;
      if (firstImported == 0) firstImported = int(i + 1);
      lastImported = int(i + 1);
    } else if (handle.rfind("Host", 0) == 0) {
      // Every host record whole, none missing.
      EXPECT_EQ(makeUser({"Host" + std::to_string(hostNext), "Caller", "", "", "x"}, hostNext).bytes, users[i].bytes)
          << "user " << i + 1;
      ++hostNext;
    }
  }
  EXPECT_EQ(2000, imported);
  std::string told = "Appended 2000 accounts: user " + std::to_string(firstImported) + " to " + std::to_string(lastImported);
  EXPECT_EQ(0u, r.screen.find(told)) << r.screen;
  removeBoard(b);
}

}  // namespace twin::test
