// The indexed lister on a user file that the host changes during the run:
// another process rewrites records all the time, and, while the lister is
// held in the middle of its walk (waiting for RESTRICT.CBV, or stopped),
// appends accounts and rewrites one that is still to come.  The appended accounts are visited and the rewritten
// one is listed as it now is.  A big group's visits confirmed ahead on
// other threads are held at every look at the file and dropped when it
// was rebuilt.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "support/board.h"

namespace twin::test {

namespace {

// Rewrites records first .. last in place until killed: the case of a
// handle letter flips (which changes no comparison) and a host byte changes.
[[noreturn]] void rewriteForever(const std::string& userFile, int first, int last) {
  int fd = open(userFile.c_str(), O_RDWR);
  if (fd < 0) _exit(1);
  for (uint8_t round = 0;; ++round) {
    for (int n = first; n <= last; ++n) {
      UserRecord r;
      const off_t at = off_t(n - 1) * off_t(kUserRecordSize);
      if (pread(fd, r.bytes.data(), r.bytes.size(), at) != ssize_t(r.bytes.size())) continue;
      r.bytes[2] = uint8_t(r.bytes[2] ^ 0x20);
      r.bytes[600] = round;
      if (pwrite(fd, r.bytes.data(), r.bytes.size(), at) < 0) _exit(1);
    }
  }
}

// Kills and reaps the rewriter and the lister when the test leaves, however.
struct Children {
  pid_t rewriter = -1;
  StartedProgram lister;
  ~Children() {
    kill(rewriter, SIGKILL);
    waitpid(rewriter, nullptr, 0);
    if (lister.pid > 0) stopProgram(lister, SIGKILL);
  }
};

// Starts a process that rewrites records first .. last all the time, then
// the lister with its output into the files out and out.err; both are
// reaped when children goes.
void startBesideRewriter(const Board& b, Children& children, int first, int last, const std::string& out) {
  children.rewriter = fork();
  if (children.rewriter == 0) rewriteForever(b.dataDir + "/USERFILE.DAT", first, last);
  children.lister = startProgram({.exe = TWINROLL_EXE, .dir = b.root, .outPath = out});
}

// Waits until ready() holds, or for a minute.
template <class Ready>
void waitUntil(Ready ready) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!ready() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// Stops the lister once ready() holds, or after a minute, and waits until
// it has stopped.
template <class Ready>
void holdWhen(const StartedProgram& lister, Ready ready) {
  waitUntil(ready);
  ASSERT_EQ(0, kill(lister.pid, SIGSTOP));
  int status = 0;
  ASSERT_EQ(lister.pid, waitpid(lister.pid, &status, WUNTRACED));
  ASSERT_TRUE(WIFSTOPPED(status));
}

// Lets the held lister go on after longer than its interval between looks
// at the file, and waits for it; how it ended.
RunResult resumeAndWait(Children& children) {
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(0, kill(children.lister.pid, SIGCONT));
  RunResult r = finishProgram(children.lister);
  EXPECT_FALSE(r.hung);
  return r;
}

// The highest account number with an entry in the report so far.
int lastEntry(const std::string& report) {
  std::string text = readFileBytes(report);
  size_t at = text.rfind("Name:  #");
  return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + 8);
}

}  // namespace

TEST(ListerChangingFile, AppendedAccountsAreVisitedAndRewrittenOnesSeen) {
  // Accounts 2i - 1 and 2i share a phone, so every account gets an entry
  // and the walk takes a while; accounts 3999 to 4001 share one, so that
  // 3999 is the first whose phones go to RESTRICT.CBV (RESTRICT=2).  The
  // test holds RESTRICT.CBV's lock: the lister writes out the report up to
  // 3999's phone line and waits there, the walk's place known for sure.
  const int kBase = 20000, kAdded = 50, kRewritten = kBase, kHeldAt = 3999;
  Board b = makeBoard("RESTRICT=2\r\n");
  std::vector<UserRecord> users;
  for (int n = 1; n <= kBase; ++n) {
    std::string s = std::to_string(n);
    const int pair = n == kHeldAt + 2 ? (n - 1) / 2 : (n + 1) / 2;
    users.push_back(makeUser({"User" + s, "Person " + s, "P" + std::to_string(pair), "", "pw" + s}, n));
  }
  writeUsers(b, users);
  const std::string userFile = b.dataDir + "/USERFILE.DAT";
  const std::string report = b.dataDir + "/TWINROLL.TXT";
  const std::string out = b.root + ".out";
  const int restrict = open((b.dataDir + "/RESTRICT.CBV").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(restrict, 0);
  ASSERT_EQ(0, flock(restrict, LOCK_EX));

  Children children;
  startBesideRewriter(b, children, 1, 1000, out);
  waitUntil([&] { return readFileBytes(report).find("(Added to RESTRICT.CBV)\r\n") != std::string::npos; });
  const int reached = lastEntry(report);
  ASSERT_EQ(kHeldAt, reached) << readFileBytes(out);
  ASSERT_LT(reached, kBase - 100) << "the walk ended before it could be held";

  // Append accounts that duplicate account 1, and give the last account
  // account 3's handle.
  int fd = open(userFile.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  for (int n = kBase + 1; n <= kBase + kAdded; ++n) {
    std::string s = std::to_string(n);
    UserRecord r = makeUser({"User1", "Added " + s, "A" + s, "", "add" + s}, n);
    ASSERT_EQ(ssize_t(r.bytes.size()), write(fd, r.bytes.data(), r.bytes.size()));
  }
  close(fd);
  fd = open(userFile.c_str(), O_WRONLY);
  UserRecord changed = makeUser({"USER3", "Person 20000", "P10000", "", "pw20000"}, kRewritten);
  ASSERT_EQ(ssize_t(changed.bytes.size()),
            pwrite(fd, changed.bytes.data(), changed.bytes.size(), off_t(kRewritten - 1) * off_t(kUserRecordSize)));
  close(fd);
  // Held for longer than the lister's interval between looks at the file,
  // so that it looks again as soon as it has written account 3999.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  ASSERT_EQ(0, flock(restrict, LOCK_UN));
  close(restrict);
  const RunResult end = finishProgram(children.lister);
  EXPECT_FALSE(end.hung);
  const std::string screen = readFileBytes(out);
  ASSERT_EQ(0, end.signal) << screen << readFileBytes(out + ".err");
  EXPECT_EQ(0, end.exitCode) << screen << readFileBytes(out + ".err");
  EXPECT_NE(std::string::npos, screen.find("Scanning User #" + std::to_string(kBase + kAdded))) << screen;
  EXPECT_NE(std::string::npos, screen.find("Duplicate listing complete")) << screen;

  const std::string text = readFileBytes(report);
  for (int n = kBase + 1; n <= kBase + kAdded; ++n) {
    std::string s = std::to_string(n);
    EXPECT_NE(std::string::npos,
              text.find("Name:  #" + s + " User1 (Added " + s + ")\r\nPhone: A" + s + " / \r\nPass:  ********\r\n"
                        "Dupe:  {H---} #1 "))
        << n;
  }
  // The rewritten account: its new handle, and account 3 among its
  // duplicates besides its twin by phone.
  EXPECT_NE(std::string::npos,
            text.find("Name:  #20000 USER3 (Person 20000)\r\nPhone: P10000 / \r\nPass:  ********\r\n"
                      "Dupe:  {H---} #3 "));
  EXPECT_NE(std::string::npos, text.find("Dupe:  {--#-} #19999 User19999 (Person 19999)\r\n"));
  std::remove(out.c_str());
  std::remove((out + ".err").c_str());
  removeBoard(b);
}

// Every look at the file during the walk rebuilds the view, as another
// process keeps rewriting records; half of the accounts share a blank real
// name, so their visits are confirmed ahead.  The lister is held in the
// middle of the group while account 1, long passed, gets the blank name
// too, which moves every visit of the view one place on; the walk goes on
// from the rebuilt view, so every entry from the next look on lists
// account 1.
TEST(ListerChangingFile, BigGroupVisitsAheadAreDroppedWhenTheFileIsRebuilt) {
  const int kCount = 2000;
  Board b = makeBoard("");
  std::vector<UserRecord> users;
  for (int n = 1; n <= kCount; ++n) {
    std::string s = std::to_string(n);
    users.push_back(makeUser({"User" + s, n % 2 ? "Person " + s : "", "P" + s, "", "pw" + s}, n));
  }
  writeUsers(b, users);
  const std::string userFile = b.dataDir + "/USERFILE.DAT";
  const std::string report = b.dataDir + "/TWINROLL.TXT";
  const std::string out = b.root + ".out";
  Children children;
  startBesideRewriter(b, children, 2, kCount, out);
  struct stat st {};
  holdWhen(children.lister, [&] { return stat(report.c_str(), &st) == 0 && st.st_size >= (2 << 20); });
  ASSERT_EQ(0, stat(report.c_str(), &st));
  int fd = open(userFile.c_str(), O_WRONLY);
  const UserRecord blank = makeUser({"User1", "", "P1", "", "pw1"}, 1);
  ASSERT_EQ(ssize_t(blank.bytes.size()), pwrite(fd, blank.bytes.data(), blank.bytes.size(), 0));
  close(fd);
  const RunResult end = resumeAndWait(children);
  ASSERT_TRUE(end.signal == 0 && end.exitCode == 0) << readFileBytes(out) << readFileBytes(out + ".err");

  // Past what the walk may have made before its look: the block of the
  // report still gathering (at most 1 MiB and a line) and the entry it was
  // on (some 30 KB).
  const std::string text = readFileBytes(report);
  int checked = 0;
  for (size_t entry = text.find("\r\nName:  #", size_t(st.st_size) + (1 << 20) + (64 << 10));
       entry != std::string::npos; ++checked) {
    const size_t next = text.find("\r\nName:  #", entry + 2);
    const size_t one = text.find("\r\nDupe:  {-R--} #1 User1 ()\r\n", entry);
    EXPECT_TRUE(one != std::string::npos && one < next)
        << "account " << std::atoi(text.c_str() + entry + 10) << " does not list account 1";
    entry = next;
  }
  EXPECT_GT(checked, 100);
  std::remove(out.c_str());
  std::remove((out + ".err").c_str());
  removeBoard(b);
}

}  // namespace twin::test
