// The programs run as root on a board that another account owns, as a
// root service runs them: every file a run creates takes its folder's owner
// and group and the bits of the board's USERFILE.DAT, so that the board's
// own user (the DOS emulator) may go on writing it, a private board stays
// private and a board its group shares stays writable to the group.  What
// the runs write is the same as on a board root owns.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <grp.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "support/board.h"

namespace twin::test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kBoardUid = 12345;
constexpr gid_t kBoardGid = 12346;
constexpr uid_t kGroupMate = 23456;  // another account of the board's group

const char kTwitConfig[] = "TWITPHONE=1\r\nRESTRICT=1\r\nSETTWITSL=5\r\nTWITALL=YES\r\n";

// Account 3 shares account 2's handle and phone.
std::vector<UserRecord> boardUsers() {
  return {makeUser({"Sysop", "Sam Sysop", "555-000-0001", "555-000-0002", "SYSPW", 255}, 1),
          makeUser({"Old", "Old Timer", "555-777-0000", "555-777-0009", "OLDPW", 10}, 2),
          makeUser({"Old", "New Caller", "555-777-0000", "555-777-0008", "NEWPW", 10}, 3)};
}

// One command, the board it runs on, and where it runs: "{board}" in the
// arguments stands for the board's folder.
struct OwnedRun {
  const char* name;
  const char* exe;
  std::vector<std::string> args;
  std::string config;
  std::vector<std::string> creates;  // or replaces, in name order
  std::function<void(const Board&)> setUp = {};
  bool fromRoot = false;  // run in "/" rather than in the board
};

void PrintTo(const OwnedRun& r, std::ostream* os) { *os << r.name; }

const OwnedRun kRuns[] = {
    {"twinward twits, restricts and tells", TWINWARD_EXE, {"3"}, kTwitConfig,
     {"DATA/RESTRICT.CBV", "MAIL/EMAIL.DAT", "WORK/3.DUP", "WORK/S3.DUP"},
     [](const Board& b) { fs::remove(b.mailDir + "/EMAIL.DAT"); }},
    {"twinward spools to the mailing list", TWINWARD_EXE, {"3"}, "SYSOPMAILONLY=LIST\r\n",
     {"DATA/SPOOL.NET", "WORK/S3.DUP"},
     [](const Board& b) { writeFileBytes(b.dataDir + "/TWINROLL.REP", "Remote #3@42*1\r\n"); }},
    {"twinroll", TWINROLL_EXE, {}, "RESTRICT=1\r\n", {"DATA/RESTRICT.CBV", "DATA/TWINROLL.TXT"}},
    // As root on another account's board the watcher must be told it may run.
    {"twinwatch --prepare", TWINWATCH_EXE, {"--prepare", "--allow-root", "{board}"}, "",
     {"DATA/RESTRICT.CBV", "DATA/SPOOL.NET", "MAIL/EMAIL.BIN", "MAIL/EMAIL.DAT"},
     [](const Board& b) {
       fs::remove(b.mailDir + "/EMAIL.DAT");
       fs::remove(b.mailDir + "/EMAIL.BIN");
     },
     true},
    {"twinhost texts", TWINHOST_EXE, {"texts", "{board}"}, "",
     {"TEXT/DUPEALLT.MSG", "TEXT/DUPEHNDL.MSG", "TEXT/DUPENAME.MSG", "TEXT/DUPENTRO.MSG", "TEXT/DUPEPHON.MSG",
      "TEXT/DUPETWIT.MSG"},
     {},
     true},
    {"twinhost config in the board", TWINHOST_EXE, {"config", "NEW.CFG"}, "", {"NEW.CFG"}},
    {"twinhost config from elsewhere", TWINHOST_EXE, {"config", "{board}/NEW.CFG"}, "", {"NEW.CFG"}, {}, true},
};

// What a name is: its inode, owner, group and bits.
struct Entry {
  ino_t inode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t bits = 0;
  bool folder = false;
};

std::map<std::string, Entry> entriesBelow(const std::string& root) {
  std::map<std::string, Entry> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    struct stat st{};
    EXPECT_EQ(0, ::lstat(e.path().c_str(), &st));
    out[fs::relative(e.path(), root).string()] =
        Entry{st.st_ino, st.st_uid, st.st_gid, mode_t(st.st_mode & 07777), S_ISDIR(st.st_mode)};
  }
  return out;
}

// A folder's bits for a board whose files have the given bits.
mode_t folderBits(mode_t bits) { return bits | ((bits & 0444) >> 2); }

// Gives the board's folders and files to the board's account, with the
// bits of a private or a group-shared board.
void giveAway(const Board& b, mode_t bits) {
  for (const auto& e : fs::recursive_directory_iterator(b.root)) {
    ASSERT_EQ(0, ::lchown(e.path().c_str(), kBoardUid, kBoardGid));
    ASSERT_EQ(0, ::chmod(e.path().c_str(), e.is_directory() ? folderBits(bits) : bits));
  }
  ASSERT_EQ(0, ::chown(b.root.c_str(), kBoardUid, kBoardGid));
  ASSERT_EQ(0, ::chmod(b.root.c_str(), folderBits(bits)));
}

// Whether the account may open the file for reading and writing, as the
// DOS emulator opens a host file.
bool writableAs(uid_t uid, gid_t gid, const std::string& path) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(2);
    ::_exit(::open(path.c_str(), O_RDWR) >= 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

RunResult runOn(const OwnedRun& run, const Board& b) {
  std::vector<std::string> args;
  for (std::string a : run.args) {
    if (size_t at = a.find("{board}"); at != std::string::npos) a.replace(at, 7, b.root);
    args.push_back(a);
  }
  return runProgram(run.exe, args, run.fromRoot ? "/" : b.root);
}

class BoardOwner : public ::testing::TestWithParam<std::tuple<OwnedRun, mode_t>> {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "giving files away needs root";
  }
};

TEST_P(BoardOwner, CreatedFilesTakeTheBoardsOwnerAndBits) {
  const auto& [run, bits] = GetParam();
  Board ref = makeBoard(run.config);
  Board own = makeBoard(run.config);
  for (const Board* b : {&ref, &own}) {
    writeUsers(*b, boardUsers());
    if (run.setUp) run.setUp(*b);
  }
  giveAway(own, bits);
  const std::map<std::string, Entry> before = entriesBelow(own.root);

  RunResult refRun = runOn(run, ref);
  RunResult ownRun = runOn(run, own);
  ASSERT_EQ(0, refRun.exitCode) << refRun.screen << refRun.errors;
  ASSERT_EQ(0, ownRun.exitCode) << ownRun.screen << ownRun.errors;

  std::vector<std::string> created;
  for (const auto& [name, e] : entriesBelow(own.root)) {
    SCOPED_TRACE(name);
    const std::string path = own.root + "/" + name;
    auto was = before.find(name);
    const bool isNew = was == before.end() || was->second.inode != e.inode;
    if (!e.folder && isNew) {
      created.push_back(name);
      EXPECT_EQ(readFileBytes(ref.root + "/" + name), readFileBytes(path));
    }
    EXPECT_EQ(kBoardUid, e.uid);
    EXPECT_EQ(kBoardGid, e.gid);
    EXPECT_EQ(e.folder ? folderBits(bits) : bits, e.bits);
    if (e.folder) continue;
    EXPECT_TRUE(writableAs(kBoardUid, kBoardGid, path));
    EXPECT_EQ(bits == 0660, writableAs(kGroupMate, kBoardGid, path));
  }
  EXPECT_EQ(run.creates, created);
  removeBoard(ref);
  removeBoard(own);
}

INSTANTIATE_TEST_SUITE_P(Runs, BoardOwner,
                         ::testing::Combine(::testing::ValuesIn(kRuns), ::testing::Values(mode_t(0660), mode_t(0600))),
                         [](const auto& info) {
                           std::string n = std::get<0>(info.param).name;
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n + (std::get<1>(info.param) == 0660 ? "_group" : "_private");
                         });

// twinhost new on an empty folder another account owns: every folder and
// file of the new board is that account's, with the umask's bits.
TEST(BoardOwnerNew, ANewBoardIsTheFoldersOwners) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving files away needs root";
  char tmpl[] = "/tmp/twin_new_XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  ASSERT_EQ(0, ::chown(dir.c_str(), kBoardUid, kBoardGid));
  RunResult r = runProgram(TWINHOST_EXE, {"new", dir + "/BBS"}, "/");
  ASSERT_EQ(0, r.exitCode) << r.errors;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const std::map<std::string, Entry> made = entriesBelow(dir);
  EXPECT_EQ(14u, made.size());
  for (const auto& [name, e] : made) {
    SCOPED_TRACE(name);
    EXPECT_EQ(kBoardUid, e.uid);
    EXPECT_EQ(kBoardGid, e.gid);
    EXPECT_EQ((e.folder ? 0777 : 0666) & ~mask, e.bits);
  }
  fs::remove_all(dir);
}

// A link planted at the report's and the notice's names in WorkDir (where
// another local account may write) and at TWINROLL.TXT points at a file
// outside the board: the runs replace each link with their own file, do
// their whole job, and never touch the file behind it; their dry runs
// change nothing.
TEST(BoardOwnerLinks, PlantedLinksAreReplacedNeverFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving files away needs root";
  char tmpl[] = "/tmp/twin_target_XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string target = std::string(tmpl) + "/passwd";
  const std::string targetBytes = "root:x:0:0:root:/root:/bin/bash\n";
  writeFileBytes(target, targetBytes);

  Board ref = makeBoard(kTwitConfig);
  Board own = makeBoard(kTwitConfig);
  for (const Board* b : {&ref, &own}) writeUsers(*b, boardUsers());
  giveAway(own, 0600);
  const std::vector<std::string> planted = {"WORK/S3.DUP", "WORK/3.DUP", "DATA/TWINROLL.TXT"};
  for (const std::string& name : planted) ASSERT_EQ(0, ::symlink(target.c_str(), (own.root + "/" + name).c_str()));

  // A dry run leaves the links, and everything else, as they are.
  const std::map<std::string, Entry> planted0 = entriesBelow(own.root);
  const FileTree tree0 = snapshotTree(own.root);
  ASSERT_EQ(0, runTwinward(own, {"--dry-run", "3"}).exitCode);
  ASSERT_EQ(0, runProgram(TWINROLL_EXE, {"--dry-run"}, own.root).exitCode);
  EXPECT_EQ(tree0, snapshotTree(own.root));
  EXPECT_EQ(planted0.size(), entriesBelow(own.root).size());
  for (const std::string& name : planted) EXPECT_TRUE(fs::is_symlink(own.root + "/" + name)) << name;
  EXPECT_EQ(targetBytes, readFileBytes(target));

  for (const Board* b : {&ref, &own}) {
    RunResult checked = runTwinward(*b, {"3"});
    ASSERT_EQ(0, checked.exitCode) << checked.screen << checked.errors;
    RunResult listed = runTwinroll(*b);
    ASSERT_EQ(0, listed.exitCode) << listed.screen << listed.errors;
  }
  EXPECT_EQ(targetBytes, readFileBytes(target));
  struct stat st{};
  ASSERT_EQ(0, ::stat(target.c_str(), &st));
  EXPECT_EQ(0u, st.st_uid);
  EXPECT_EQ(0644u, st.st_mode & 07777);
  for (const std::string& name : planted) {
    SCOPED_TRACE(name);
    const std::string path = own.root + "/" + name;
    ASSERT_EQ(0, ::lstat(path.c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(kBoardUid, st.st_uid);
    EXPECT_EQ(0600u, st.st_mode & 07777);
    EXPECT_EQ(readFileBytes(ref.root + "/" + name), readFileBytes(path));
  }
  EXPECT_EQ(readFileBytes(ref.mailDir + "/EMAIL.BIN"), readFileBytes(own.mailDir + "/EMAIL.BIN"));
  // Nothing is left beside the replaced names.
  EXPECT_EQ(entriesBelow(ref.root).size(), entriesBelow(own.root).size());
  removeBoard(ref);
  removeBoard(own);
  fs::remove_all(tmpl);
}

// A private board's report and notice are never, not even for a moment,
// wider open than its USERFILE.DAT: each is made with those bits, not
// made with the umask's and narrowed after (a local account that opened
// it meanwhile would read the names and phones written to it).  strace
// holds each change of bits for a while, so that the window shows.
TEST(BoardOwnerPrivate, ANewFileIsNeverWiderOpenThanTheUserFile) {
  const std::string strace = "/usr/bin/strace";
  if (::access(strace.c_str(), X_OK) != 0 || std::system((strace + " -o /dev/null true").c_str()) != 0)
    GTEST_SKIP() << "needs a working strace";
  Board b = makeBoard(kTwitConfig);
  writeUsers(b, boardUsers());
  ASSERT_EQ(0, ::chmod((b.dataDir + "/USERFILE.DAT").c_str(), 0600));
  const std::map<std::string, Entry> before = entriesBelow(b.root);
  StartedProgram run = startProgram(
      {.exe = strace,
       .args = {"-f", "-qq", "-o", "/dev/null", "-e", "trace=fchmod", "-e", "inject=fchmod:delay_enter=300000",
                TWINWARD_EXE, "3"},
       .dir = b.root,
       .env = {{"ASAN_OPTIONS", "detect_leaks=0"}},  // the leak check cannot run under ptrace
       .outPath = "/dev/null",
       .inChild = [] { ::umask(022); }});
  std::set<std::string> wider;
  while (run.running()) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(b.root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      struct stat st{};
      const std::string name = fs::relative(it->path(), b.root).string();
      if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && !before.count(name) &&
          (st.st_mode & 077) != 0)
        wider.insert(name);
    }
    ::usleep(5000);
  }
  const RunResult end = finishProgram(run);
  ASSERT_EQ(0, end.signal) << end.errors;
  EXPECT_EQ(0, end.exitCode) << end.errors;
  std::string names;
  for (const std::string& n : wider) names += n + " ";
  EXPECT_EQ("", names);
  removeBoard(b);
}

}  // namespace
}  // namespace twin::test
