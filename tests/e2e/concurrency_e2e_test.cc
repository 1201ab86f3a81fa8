// Several nodes at once: many checker runs posting into one mail base, and
// the lister walking a user file that another process grows and rewrites.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <tuple>
#include <thread>

#include "host/mail_base.h"
#include "support/board.h"

namespace twin::test {

namespace {

namespace fs = std::filesystem;

constexpr size_t kHeaderSize = kMailHeaderSize;

// One message as posted: its header without TextOffset (which depends on
// the order of the posts) and its text.
struct Message {
  std::string header;
  std::string text;
  bool operator<(const Message& o) const { return std::tie(header, text) < std::tie(o.header, o.text); }
  bool operator==(const Message& o) const { return header == o.header && text == o.text; }
};

Message messageOf(std::string header, std::string text) {
  header.replace(mailField::TextOffset.offset, mailField::TextOffset.width, mailField::TextOffset.width, '\0');
  return Message{std::move(header), std::move(text)};
}

// Reads the mail base: every EMAIL.DAT header must point at text inside
// EMAIL.BIN, and the texts must tile EMAIL.BIN from its first byte to its
// last, without gap or overlap.
std::vector<Message> mailBase(const Board& b) {
  std::string dat = readFileBytes(b.mailDir + "/EMAIL.DAT");
  std::string bin = readFileBytes(b.mailDir + "/EMAIL.BIN");
  EXPECT_EQ(0u, dat.size() % kHeaderSize) << "torn header in EMAIL.DAT";
  std::vector<Message> out;
  std::vector<std::pair<int64_t, int64_t>> spans;
  for (size_t at = 0; at + kHeaderSize <= dat.size(); at += kHeaderSize) {
    std::string h = dat.substr(at, kHeaderSize);
    int64_t offset = decodeMailHeader(h).TextOffset;
    int64_t length = decodeMailHeader(h).TextLength;
    if (offset < 1 || length < 0 || offset - 1 + length > int64_t(bin.size())) {
      ADD_FAILURE() << "header " << at / kHeaderSize << " points outside EMAIL.BIN: " << offset << "+" << length;
      continue;
    }
    spans.emplace_back(offset, length);
    out.push_back(messageOf(h, bin.substr(size_t(offset - 1), size_t(length))));
  }
  std::sort(spans.begin(), spans.end());
  int64_t next = 1;
  for (const auto& [offset, length] : spans) {
    EXPECT_EQ(next, offset) << "texts overlap or leave a gap";
    next = offset + length;
  }
  EXPECT_EQ(int64_t(bin.size()) + 1, next) << "EMAIL.BIN holds text no header points at";
  return out;
}

// Reads SPOOL.NET: header at pos, its TextOffset pos + 582, the next header
// right behind its text, up to the end of the file.
std::vector<Message> spool(const Board& b) {
  std::string s = readFileBytes(b.dataDir + "/SPOOL.NET");
  std::vector<Message> out;
  size_t pos = 0;
  while (pos < s.size()) {
    if (s.size() - pos < kHeaderSize) {
      ADD_FAILURE() << "torn header at " << pos;
      break;
    }
    std::string h = s.substr(pos, kHeaderSize);
    EXPECT_EQ(int64_t(pos + kHeaderSize), decodeMailHeader(h).TextOffset) << "header at " << pos;
    int64_t length = decodeMailHeader(h).TextLength;
    if (length < 0 || pos + kHeaderSize + size_t(length) > s.size()) {
      ADD_FAILURE() << "text of the header at " << pos << " runs past the end";
      break;
    }
    out.push_back(messageOf(h, s.substr(pos + kHeaderSize, size_t(length))));
    pos += kHeaderSize + size_t(length);
  }
  return out;
}

std::vector<Message> sorted(std::vector<Message> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Starts exe in dir, its output going to the files outPath and
// outPath.err; the child waits until the gate's write end is closed, so
// that a batch starts at the same moment.  A run still going two minutes
// after its wait began counts as hung.
StartedProgram startGated(const std::string& exe, const std::vector<std::string>& args, const std::string& dir,
                          const std::string& outPath, const int gate[2]) {
  std::function<void()> await;
  if (gate)
    await = [gate] {
      close(gate[1]);
      char c;
      while (read(gate[0], &c, 1) > 0) {
      }
      close(gate[0]);
    };
  return startProgram(
      {.exe = exe, .args = args, .dir = dir, .outPath = outPath, .limit = std::chrono::minutes(2), .inChild = await});
}

// --- Many checker runs at once -------------------------------------------

constexpr int kOld = 3;
constexpr int kNew = 12;

// Accounts 1..3 are old; each of the twelve new accounts 4..15 shares one
// field (handle, real name, voice phone or password) with one old account,
// so four runs at once report, notify and twit the same old account.
std::vector<UserRecord> nodeUsers() {
  std::vector<UserRecord> users;
  for (int i = 1; i <= kOld; ++i) {
    std::string s = std::to_string(i);
    users.push_back(makeUser({"Old" + s, "Old Timer " + s, "555-010" + s, "555-011" + s, "old" + s}, i));
  }
  for (int n = kOld + 1; n <= kOld + kNew; ++n) {
    int k = n - kOld - 1;
    std::string old = std::to_string(k % kOld + 1);
    std::string s = std::to_string(n);
    TestUser u{"New" + s, "Newcomer " + s, "555-02" + s, "555-03" + s, "new" + s};
    switch (k / kOld) {
      case 0: u.handle = "OLD" + old; break;
      case 1: u.realName = "Old Timer " + old; break;
      case 2: u.voicePhone = "555-010" + old; break;
      default: u.password = "OLD" + old; break;
    }
    users.push_back(makeUser(u, n));
  }
  return users;
}

const char kNodeConfig[] =
    "SYSOPMAILONLY=NO\r\nRESTRICT=0\r\nTWITHANDLES=1\r\nTWITNAMES=1\r\nTWITPHONE=1\r\nTWITPASSWORDS=1\r\n"
    "TWITALL=YES\r\nSETTWITSL=5\r\nSETEXTRA1=TWITTED\r\nSETTWITFLAGON=T\r\n";

// A board for the runs; with earlier mail, the mail base and the spool
// already hold one message each.
Board nodesBoard(const std::string& parent, bool earlierMail) {
  Board b = makeBoard(kNodeConfig, parent);
  writeUsers(b, nodeUsers());
  // One local and one remote address: both the mail base and the spool get posts.
  writeFileBytes(b.dataDir + "/TWINROLL.REP", "SysOp #1 @1701*1\r\nRemote #7 @2002*1\r\n");
  writeFileBytes(b.dataDir + "/RESTRICT.CBV", "555-9999    \r\n\x1a");
  if (earlierMail) {
    MailHeader header;
    header.TextOffset = 1;
    header.TextLength = 14;
    writeFileBytes(b.mailDir + "/EMAIL.DAT", mailHeaderBytes(header));
    writeFileBytes(b.mailDir + "/EMAIL.BIN", "Earlier text\r\n");
    header.TextOffset = 582;
    header.TextLength = 4;
    writeFileBytes(b.dataDir + "/SPOOL.NET", mailHeaderBytes(header) + "Hi\r\n");
  } else {
    fs::remove(b.mailDir + "/EMAIL.DAT");
  }
  return b;
}

// A folder of its own under /tmp, removed with all it holds at the end.
struct TempFolder {
  std::string path;
  TempFolder() {
    char tmpl[] = "/tmp/twc-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempFolder() { fs::remove_all(path); }
};

// The files of a directory, name to bytes.
std::map<std::string, std::string> filesOf(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) files[e.path().filename()] = readFileBytes(e.path());
  return files;
}

// The lines RESTRICT.CBV got, as (voice, data) pairs in file order, after
// the board's own first line.
std::vector<std::pair<std::string, std::string>> restrictPairs(const Board& b) {
  std::string s = readFileBytes(b.dataDir + "/RESTRICT.CBV");
  const std::string first = "555-9999    \r\n";
  EXPECT_EQ(0u, s.find(first));
  std::vector<std::string> lines;
  for (size_t at = first.size(); at < s.size();) {
    size_t end = s.find("\r\n", at);
    if (end == std::string::npos) {
      ADD_FAILURE() << "unfinished line in RESTRICT.CBV";
      break;
    }
    lines.push_back(s.substr(at, end - at));
    at = end + 2;
  }
  EXPECT_EQ(0u, lines.size() % 2);
  std::vector<std::pair<std::string, std::string>> pairs;
  for (size_t i = 0; i + 1 < lines.size(); i += 2) pairs.emplace_back(lines[i], lines[i + 1]);
  return pairs;
}

// Runs the twelve checks one after the other on one board and all at once
// on another, and compares what they leave.
void checkAtOnce(bool earlierMail) {
  TempFolder temp;
  const std::string& parent = temp.path;
  // The same runs one after the other give the messages and files to expect.
  Board ref = nodesBoard(parent, earlierMail);
  for (int n = kOld + 1; n <= kOld + kNew; ++n) {
    RunResult r = runTwinward(ref, {std::to_string(n)});
    ASSERT_EQ(0, r.exitCode) << r.screen << r.errors;
  }
  std::vector<Message> refMail = sorted(mailBase(ref));
  std::vector<Message> refSpool = sorted(spool(ref));
  ASSERT_EQ(size_t(kNew * 4 + earlierMail), refMail.size());
  ASSERT_EQ(size_t(kNew + earlierMail), refSpool.size());

  Board b = nodesBoard(parent, earlierMail);
  int gate[2];
  ASSERT_EQ(0, pipe(gate));
  std::vector<StartedProgram> runs;
  for (int n = kOld + 1; n <= kOld + kNew; ++n)
    runs.push_back(startGated(TWINWARD_EXE, {std::to_string(n)}, b.root, parent + "/out" + std::to_string(n), gate));
  close(gate[0]);
  close(gate[1]);
  for (size_t i = 0; i < runs.size(); ++i) {
    std::string out = parent + "/out" + std::to_string(kOld + 1 + int(i));
    EXPECT_EQ(0, finishProgram(runs[i]).exitCode) << readFileBytes(out) << readFileBytes(out + ".err");
    EXPECT_NE(std::string::npos, screenRow(readFileBytes(out), 17).find("Duplicate check complete"));
  }

  // Every message once, each text with its own header.
  EXPECT_EQ(refMail, sorted(mailBase(b)));
  EXPECT_EQ(refSpool, sorted(spool(b)));
  // Each run added its account's two phone lines as one pair.
  auto pairs = restrictPairs(b);
  auto refPairs = restrictPairs(ref);
  std::sort(pairs.begin(), pairs.end());
  std::sort(refPairs.begin(), refPairs.end());
  EXPECT_EQ(refPairs, pairs);
  // Every record twitted whole, the old ones by four runs at once.
  EXPECT_EQ(readFileBytes(ref.dataDir + "/USERFILE.DAT"), readFileBytes(b.dataDir + "/USERFILE.DAT"));
  EXPECT_EQ(filesOf(ref.workDir), filesOf(b.workDir));
}

// --- The lister on a changing user file ----------------------------------

// Rewrites records in place, over and over, until killed: handles flip
// between two spellings that match nothing else, Extra1 changes.
[[noreturn]] void rewriteForever(const std::string& userFile, int records) {
  int fd = open(userFile.c_str(), O_RDWR);
  if (fd < 0) _exit(1);
  for (uint32_t round = 0;; ++round) {
    for (int n = 1; n <= records; ++n) {
      UserRecord r;
      if (pread(fd, r.bytes.data(), r.bytes.size(), off_t(n - 1) * off_t(kUserRecordSize)) !=
          ssize_t(r.bytes.size()))
        continue;
      r.bytes[1] = uint8_t(r.bytes[1] ^ 0x20);  // second letter of the handle: case flips
      r.bytes[406] = uint8_t('0' + round % 10);
      if (pwrite(fd, r.bytes.data(), r.bytes.size(), off_t(n - 1) * off_t(kUserRecordSize)) < 0) _exit(1);
    }
  }
}

}  // namespace

TEST(ConcurrentNodes, CheckerRunsAtOnceLeaveTheMailBaseWhole) {
  for (bool earlierMail : {false, true}) {
    SCOPED_TRACE(earlierMail ? "mail base and spool hold earlier mail" : "EMAIL.DAT and SPOOL.NET not yet there");
    checkAtOnce(earlierMail);
  }
}

namespace {

// The last account the lister showed: "Scanning User #n" on row 8.
int lastScanned(const std::string& screen) {
  std::string row = screenRow(screen, 8);
  size_t at = row.find("Scanning User #");
  return at == std::string::npos ? 0 : std::atoi(row.c_str() + at + 15);
}

// One try: the lister starts on a board of base accounts while another
// process rewrites records in place; as soon as its walk has begun it is
// held, the file grows by the new accounts (each a duplicate of account 1)
// and it goes on.  Returns false when the try came too late: the lister had
// walked the whole file before it could be held.
bool listerOverGrowingFile(int base, int added) {
  Board b = makeBoard("");
  std::vector<UserRecord> users;
  users.push_back(makeUser({"Alice", "Alice Smith", "555-0001", "", "alice"}, 1));
  for (int n = 2; n <= base; ++n) {
    std::string s = std::to_string(n);
    users.push_back(makeUser({"User" + s, "Person " + s, "V" + s, "D" + s, "pw" + s}, n));
  }
  writeUsers(b, users);
  const std::string userFile = b.dataDir + "/USERFILE.DAT";

  pid_t rewriter = fork();
  if (rewriter == 0) rewriteForever(userFile, base);
  const std::string out = b.root + ".out";
  StartedProgram lister = startGated(TWINROLL_EXE, {}, b.root, out, nullptr);

  const std::string report = b.dataDir + "/TWINROLL.TXT";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fileExists(report) && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  RunResult end;
  const bool held = holdProgram(lister, &end);
  int code = held || end.signal != 0 ? -1 : end.exitCode;
  if (held) {
    int fd = open(userFile.c_str(), O_WRONLY | O_APPEND);
    EXPECT_GE(fd, 0);
    for (int n = base + 1; n <= base + added; ++n) {
      std::string s = std::to_string(n);
      UserRecord r = makeUser({"Alice", "Added " + s, "A" + s, "", "add" + s}, n);
      EXPECT_EQ(ssize_t(r.bytes.size()), write(fd, r.bytes.data(), r.bytes.size()));
    }
    close(fd);
    kill(lister.pid, SIGCONT);
    code = finishProgram(lister).exitCode;
  }
  kill(rewriter, SIGKILL);
  waitpid(rewriter, nullptr, 0);

  const std::string screen = readFileBytes(out);
  EXPECT_EQ(0, code) << screen << readFileBytes(out + ".err");
  EXPECT_NE(std::string::npos, screen.find("Duplicate listing complete"));
  const int last = lastScanned(screen);
  const bool conclusive = held && last > base;
  if (conclusive) {
    EXPECT_EQ(base + added, last);
    std::string text = readFileBytes(report);
    for (int n = base + 1; n <= base + added; ++n) {
      std::string s = std::to_string(n);
      EXPECT_NE(std::string::npos, text.find("Name:  #" + s + " Alice (Added " + s + ")\r\n")) << n;
    }
  }
  fs::remove(out);
  fs::remove(out + ".err");
  removeBoard(b);
  return conclusive;
}

}  // namespace

TEST(ConcurrentNodes, ListerVisitsAccountsAppendedDuringTheRun) {
  // A fast lister may be done before it can be held; a lister that does
  // not refresh userCount never visits the new accounts, try after try.
  bool conclusive = false;
  for (int attempt = 1; attempt <= 10 && !conclusive && !::testing::Test::HasFailure(); ++attempt)
    conclusive = listerOverGrowingFile(5000, 20);
  EXPECT_TRUE(conclusive) << "the lister never walked on into the accounts appended while it was held";
}

// --- Checks of one account at once, and stop signals ---------------------

TEST(ConcurrentNodes, ChecksOfTheSameAccountAtOnceKeepEveryTextWithItsHeader) {
  // Eight runs at once check account 4: they share WORK/S4.DUP and 4.DUP,
  // which each rewrites while the others post.  Every post carries the text
  // its own run composed, with TextLength the bytes it appended.
  TempFolder temp;
  const std::string& parent = temp.path;
  Board b = nodesBoard(parent, true);
  constexpr int kRounds = 10;
  constexpr int kRuns = 8;
  for (int round = 0; round < kRounds; ++round) {
    int gate[2];
    ASSERT_EQ(0, pipe(gate));
    std::vector<StartedProgram> runs;
    for (int i = 0; i < kRuns; ++i)
      runs.push_back(startGated(TWINWARD_EXE, {"4"}, b.root, parent + "/out" + std::to_string(i), gate));
    close(gate[0]);
    close(gate[1]);
    for (size_t i = 0; i < runs.size(); ++i) {
      std::string out = parent + "/out" + std::to_string(i);
      EXPECT_EQ(0, finishProgram(runs[i]).exitCode) << readFileBytes(out) << readFileBytes(out + ".err");
    }
  }
  // mailBase and spool fail on any header that does not frame its own text.
  std::vector<Message> local = mailBase(b);
  std::vector<Message> net = spool(b);
  // Per run: the report to the sysop and to the list's local address, the
  // notice and the twit notice; the report to the list's remote address.
  EXPECT_EQ(size_t(1 + kRounds * kRuns * 4), local.size());
  EXPECT_EQ(size_t(1 + kRounds * kRuns), net.size());
}

namespace {

// A board whose checker run of account 4 spends most of its time posting:
// a mailing list of 300 addresses, local and remote, and a notice made
// long by a tag file of 3000 lines.
Board postingBoard(const std::string& parent) {
  Board b = nodesBoard(parent, true);
  std::string list;
  for (int i = 0; i < 300; ++i) list += "Member #" + std::to_string(i + 2) + (i % 2 ? " @1701*1\r\n" : " @2002*1\r\n");
  writeFileBytes(b.dataDir + "/TWINROLL.REP", list);
  std::string tag;
  for (int i = 0; i < 3000; ++i) tag += "Tag line " + std::to_string(i) + std::string(180, '-') + "\r\n";
  writeFileBytes(b.textDir + "/TWINWARD.TAG", tag);
  return b;
}

// Whether the process has the signal blocked now (its SigBlk mask).
bool blocking(pid_t pid, int sig) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("SigBlk:", 0) != 0) continue;
    unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    return (mask >> (sig - 1)) & 1;
  }
  return false;
}

}  // namespace

TEST(StopSignals, SignalDuringAPostEndsTheRunOnceThePostIsComplete) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    TempFolder temp;
    const std::string& parent = temp.path;
    Board b = postingBoard(parent);
    const std::string out = parent + "/out";
    int gate[2];
    ASSERT_EQ(0, pipe(gate));
    StartedProgram run = startGated(TWINWARD_EXE, {"4"}, b.root, out, gate);
    close(gate[0]);
    close(gate[1]);
    // Holds the run until it is caught inside a post, then signals it.
    bool sent = false;
    for (int tries = 0; !sent && tries < 5000; ++tries) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      if (!holdProgram(run, nullptr)) break;  // it ended before it could be caught
      if (blocking(run.pid, sig)) {
        kill(run.pid, sig);
        sent = true;
      }
      kill(run.pid, SIGCONT);
    }
    ASSERT_TRUE(sent) << "the run was never caught inside a post";
    RunResult r = finishProgram(run);
    ASSERT_FALSE(r.hung);
    ASSERT_EQ(0, r.signal) << "killed by signal " << r.signal;
    EXPECT_EQ(128 + sig, r.exitCode);
    EXPECT_NE(std::string::npos, readFileBytes(out + ".err").find("stopped by signal " + std::to_string(sig)))
        << readFileBytes(out + ".err");
    EXPECT_NE(std::string::npos, screenRow(readFileBytes(out), 12).find("stopped by signal")) << readFileBytes(out);
    // The post it was in is whole, and nothing follows it.
    mailBase(b);
    spool(b);
  }
}

TEST(StopSignals, IgnoredHangupStaysIgnored) {
  // Under nohup SIGHUP is ignored: a post neither ends the run on it nor
  // turns it into a stop.
  TempFolder temp;
  Board b = postingBoard(temp.path);
  int gate[2];
  ASSERT_EQ(0, pipe(gate));
  struct sigaction ignore{}, before{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &before);
  StartedProgram run = startGated(TWINWARD_EXE, {"4"}, b.root, temp.path + "/out", gate);
  sigaction(SIGHUP, &before, nullptr);
  close(gate[0]);
  close(gate[1]);
  for (int i = 0; i < 50 && run.running() && kill(run.pid, SIGHUP) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(0, finishProgram(run).exitCode) << readFileBytes(temp.path + "/out.err");
  mailBase(b);
  spool(b);
}

TEST(StopSignals, TermAtAnyMomentLeavesTheMailFilesWhole) {
  // Outside a post SIGTERM ends the run at once; inside, after the post.
  TempFolder temp;
  const std::string& parent = temp.path;
  std::mt19937 random(20261224);
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE(run);
    Board b = postingBoard(parent);
    int gate[2];
    ASSERT_EQ(0, pipe(gate));
    StartedProgram checker = startGated(TWINWARD_EXE, {"4"}, b.root, parent + "/out", gate);
    close(gate[0]);
    close(gate[1]);
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 60000));
    kill(checker.pid, SIGTERM);
    int code = finishProgram(checker).exitCode;
    EXPECT_TRUE(code == 0 || code == 128 + SIGTERM) << code;
    mailBase(b);
    spool(b);
    removeBoard(b);
  }
}

}  // namespace twin::test
