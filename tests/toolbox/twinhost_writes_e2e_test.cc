// twinhost's writing commands as programs: dry runs that change nothing and
// take no lock, options a command does not take, a record the host is
// rewriting, a RESTRICT.CBV behind a link, and full disks.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>

#include "support/board.h"

namespace twin {

using namespace twin::test;

namespace {

RunResult twinhost(const Board& b, const std::vector<std::string>& args) {
  return runProgram(TWINHOST_EXE, args, b.root);
}

std::string recordBytes(const UserRecord& r) {
  return std::string(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
}

// A board with a twitted account, a RESTRICT.CBV with a repeat, mail whose
// EMAIL.DAT ends in part of a header, one text of its own and a CSV file.
void writingBoard(const Board& b) {
  UserRecord twit = makeUser({"Twit", "Tom Twit", "555-0100", "", "pw", 5}, 2);
  setField(twit.bytes, userField::Flag('T'), "T");
  writeUsers(b, {makeUser({"SysOp", "Sam Sysop", "555-0001", "", "WIZARD", 255}, 1), twit});
  writeFileBytes(b.dataDir + "/RESTRICT.CBV", "555-0100\r\n555-0100\r\n555-0200\r\n");
  writeFileBytes(b.mailDir + "/EMAIL.DAT", std::string(100, 'x'));
  writeFileBytes(b.textDir + "/DUPEHNDL.MSG", "Mine.\r\n");
  writeFileBytes(b.root + "/new.csv", "Dan,Dan D,555-0400,,pw,10\nEve,Eve E,,,pw,20\n");
  writeFileBytes(b.root + "/TWINWARD.CFG", "HANDLES=NO\r\n");
}

// The paths below the board whose bytes differ between two snapshots, or
// that only one of them holds.
std::set<std::string> changedPaths(const FileTree& a, const FileTree& b) {
  std::set<std::string> changed;
  for (const auto& [path, state] : a)
    if (!b.count(path) || b.at(path).bytes != state.bytes) changed.insert(path);
  for (const auto& [path, state] : b)
    if (!a.count(path)) changed.insert(path);
  return changed;
}

// Runs twinhost in dir with its output thrown away; false when it failed
// or was still running after the limit (it is then killed, and the test
// fails).
bool endsWithin(const std::vector<std::string>& args, const std::string& dir, int seconds) {
  RunResult r = runProgram({.exe = TWINHOST_EXE, .args = args, .dir = dir, .outPath = "/dev/null",
                            .limit = std::chrono::seconds(seconds)});
  return r.signal == 0 && r.exitCode == 0;
}

// A small tmpfs mounted over a folder of the board for the test's scope;
// mounted is false where this process may not mount one.
struct SmallDisk {
  std::string dir;
  bool mounted = false;
  explicit SmallDisk(const std::string& d) : dir(d) {
    mounted = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  ~SmallDisk() {
    if (mounted) {
      EXPECT_EQ(0, ::umount2(dir.c_str(), MNT_DETACH));
    }
  }
  // Fills every free page, then frees the given number of pages again.
  void fillLeaving(int pages) const {
    const std::string fill = dir + "/FILL";
    int fd = ::open(fill.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    std::string page(4096, 'f');
    while (::write(fd, page.data(), page.size()) > 0) {
    }
    off_t size = ::lseek(fd, 0, SEEK_END);
    ASSERT_EQ(0, ::ftruncate(fd, size > pages * 4096 ? size - pages * 4096 : 0));
    ::close(fd);
  }
};

}  // namespace

// Each writing command with --dry-run leaves every file of the board as it
// was, modification times included, creates nothing, and reports every
// file that the same command, run for real on a like board, then changes.
TEST(TwinhostDryRun, ChangesNothingAndNamesEveryFileTheRealRunChanges) {
  const std::vector<std::vector<std::string>> commands = {
      {"new", "fresh", "--node", "77"},
      {"import", ".", "new.csv"},
      {"config", "NEW.CFG"},
      {"config", "--force", "TWINWARD.CFG"},
      {"mail", "--repair"},
      {"set", "2", "sl=20", "flags=-T"},
      {"restrict", "--tidy"},
      {"restrict", "--remove", "555-0200"},
      {"texts"},
  };
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(args[0] + " " + args[1 % args.size()]);
    Board dry = makeBoard(), real = makeBoard();
    writingBoard(dry);
    writingBoard(real);
    const FileTree before = snapshotTree(dry.root);
    std::vector<std::string> dryArgs = args;
    dryArgs.push_back("--dry-run");
    RunResult d = twinhost(dry, dryArgs);
    EXPECT_EQ(0, d.exitCode) << d.errors;
    EXPECT_EQ(before, snapshotTree(dry.root)) << "the dry run wrote";
    EXPECT_FALSE(std::filesystem::exists(dry.root + "/fresh"));

    const FileTree realBefore = snapshotTree(real.root);
    RunResult r = twinhost(real, args);
    EXPECT_EQ(0, r.exitCode) << r.errors;
    const std::set<std::string> changed = changedPaths(realBefore, snapshotTree(real.root));
    EXPECT_FALSE(changed.empty());
    for (const std::string& path : changed)
      EXPECT_NE(std::string::npos, d.screen.find("\n" + dry.root + "/" + path + ": ")) << path << "\n" << d.screen;
    removeBoard(dry);
    removeBoard(real);
  }
}

// A dry run holds no lock, so it never waits for a post or a rewrite of our
// own programs under way: the test holds the lock they take.
TEST(TwinhostDryRun, TakesNoLockAndSoNeverWaits) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> locked;  // below the board
  } cases[] = {
      {{"mail", "--repair", "--dry-run"}, {"MAIL/EMAIL.DAT", "DATA/SPOOL.NET"}},
      {{"restrict", "--tidy", "--dry-run"}, {"DATA/RESTRICT.CBV"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    Board b = makeBoard();
    writingBoard(b);
    writeFileBytes(b.dataDir + "/SPOOL.NET", "");
    const FileTree before = snapshotTree(b.root);
    std::vector<int> fds;
    for (const std::string& f : c.locked) {
      fds.push_back(open((b.root + "/" + f).c_str(), O_RDWR));
      ASSERT_EQ(0, flock(fds.back(), LOCK_EX));
    }
    EXPECT_TRUE(endsWithin(c.args, b.root, 10)) << "the dry run waited for a lock";
    for (int fd : fds) close(fd);
    EXPECT_EQ(before, snapshotTree(b.root));
    removeBoard(b);
  }
}

// A command that writes nothing refuses --dry-run, and every command
// refuses an option it does not take: exit code 2 and the usage, nothing
// written, so that a misplaced option never becomes a real run.
TEST(TwinhostOptions, AnOptionTheCommandDoesNotTakeIsRefusedWithExit2) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"users", "--dry-run"}, "twinhost: users takes no --dry-run (it writes nothing)\n"},
      {{"show", "1", "--dry-run"}, "twinhost: show takes no --dry-run (it writes nothing)\n"},
      {{"check", "--dry-run"}, "twinhost: check takes no --dry-run (it writes nothing)\n"},
      {{"colours", "--dry-run"}, "twinhost: colours takes no --dry-run (it writes nothing)\n"},
      {{"mail", "--dry-run"}, "twinhost: mail without --repair writes nothing; --dry-run goes with a command that writes\n"},
      {{"restrict", "--dry-run"},
       "twinhost: restrict without --remove or --tidy writes nothing; --dry-run goes with a command that writes\n"},
      {{"config", "--dry-run"}, "twinhost: config without a FILE writes nothing; --dry-run goes with a command that writes\n"},
      {{"set", "2", "sl=20", "--tidy"}, "twinhost: set takes no --tidy\n"},
      {{"texts", "--force"}, "twinhost: texts takes no --force\n"},
      {{"import", ".", "new.csv", "--raw"}, "twinhost: import takes no --raw\n"},
      {{"new", "fresh", "--repair"}, "twinhost: new takes no --repair\n"},
      {{"mail", "--repair", "--raw"}, "twinhost: mail --repair takes no --raw\n"},
      {{"set", "2", "sl=20", "--dryrun"}, "twinhost: unknown option --dryrun\n"},
  };
  Board b = makeBoard();
  writingBoard(b);
  const FileTree before = snapshotTree(b.root);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    RunResult r = twinhost(b, c.args);
    EXPECT_EQ(2, r.exitCode);
    EXPECT_EQ(0u, r.errors.find(std::string(c.error) + "usage: twinhost ")) << r.errors;
    EXPECT_EQ("", r.screen);
  }
  EXPECT_EQ(before, snapshotTree(b.root));
  removeBoard(b);
}

// The number a line "  Name   value" of set's account text gives, or -1.
long shownNumber(const std::string& text, const std::string& name, size_t skip) {
  size_t at = text.find("  " + name);
  if (at == std::string::npos) return -1;
  at = text.find_first_of("0123456789", at + skip);
  return at == std::string::npos ? -1 : std::strtol(text.c_str() + at, nullptr, 10);
}

// A host that keeps rewriting user 2, each time in two writes 150 us apart,
// each time to a new version (handle "H<i>", credits i), so that no torn
// state ever comes back: set reads the record until two reads agree, so
// the account it shows and changes is always one whole version.
TEST(TwinhostSet, ARecordTheHostIsRewritingIsNeverReadTorn) {
  Board b = makeBoard();
  auto version = [](int i) {
    UserRecord r = makeUser({"H" + std::to_string(i), "Real Name", "555-0100", "", "pw", 10}, 2);
    setInt32(r.bytes, userField::Credits, i);
    return recordBytes(r);
  };
  writeUsers(b, {makeUser({"SysOp", "Sam", "", "", "x", 255}, 1), makeUser({"H0", "Real Name", "555-0100", "", "pw", 10}, 2)});
  const std::string file = b.dataDir + "/USERFILE.DAT";
  // The versions whose torn state the host held for longer than a pause
  // between two reads (a loaded machine stalls a write now and then): a
  // read of those may agree with itself and is not counted.
  constexpr int kVersions = 1 << 20;
  auto* slow = static_cast<volatile uint8_t*>(
      mmap(nullptr, kVersions, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(MAP_FAILED, (void*)slow);
  pid_t host = fork();
  if (host == 0) {
    struct sched_param realTime{};
    realTime.sched_priority = 1;
    sched_setscheduler(0, SCHED_FIFO, &realTime);
    int fd = open(file.c_str(), O_WRONLY);
    for (int i = 1; i < kVersions; ++i) {
      const std::string v = version(i);
      auto start = std::chrono::steady_clock::now();
      if (pwrite(fd, v.data(), 524, kUserRecordSize) != 524) _exit(1);
      while (std::chrono::steady_clock::now() < start + std::chrono::microseconds(150)) {
      }
      if (pwrite(fd, v.data() + 524, kUserRecordSize - 524, kUserRecordSize + 524) != ssize_t(kUserRecordSize - 524))
        _exit(1);
      if (std::chrono::steady_clock::now() - start > std::chrono::microseconds(190)) slow[i] = 1;
      usleep(1500);
    }
    _exit(0);
  }
  int torn = 0, failed = 0;
  for (int run = 0; run < 100; ++run) {
    RunResult r = twinhost(b, {"set", "2", "sl=20"});
    if (r.exitCode != 0) {
      ADD_FAILURE() << r.errors;
      if (++failed > 3) break;
      continue;
    }
    std::string shown = r.screen.substr(0, r.screen.find(" after"));
    long handle = shownNumber(shown, "Handle", 6), credits = shownNumber(shown, "Credits", 7);
    EXPECT_GE(handle, 0) << shown;
    if (handle != credits && !(handle > 0 && handle < kVersions && slow[handle])) ++torn;
  }
  kill(host, SIGKILL);
  waitpid(host, nullptr, 0);
  munmap((void*)slow, kVersions);
  EXPECT_EQ(0, torn) << "of 100 runs";
  removeBoard(b);
}

// RESTRICT.CBV as a link to a list that several boards share: --remove and
// --tidy replace the list behind the link, in its own folder, and the link
// stays a link.
TEST(TwinhostRestrict, AListBehindALinkIsReplacedWhereItLies) {
  struct Case {
    std::vector<std::string> args;
    const char* after;
  } cases[] = {
      {{"restrict", "--remove", "555-0200"}, "555-0100\r\n555-0100\r\n"},
      {{"restrict", "--tidy"}, "555-0100\r\n555-0200\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    Board b = makeBoard();
    writingBoard(b);
    const std::string shared = b.root + "/shared";
    std::filesystem::create_directory(shared);
    writeFileBytes(shared + "/LIST.CBV", readFileBytes(b.dataDir + "/RESTRICT.CBV"));
    std::filesystem::remove(b.dataDir + "/RESTRICT.CBV");
    ASSERT_EQ(0, symlink("../shared/LIST.CBV", (b.dataDir + "/RESTRICT.CBV").c_str()));
    RunResult r = twinhost(b, c.args);
    EXPECT_EQ(0, r.exitCode) << r.errors;
    EXPECT_TRUE(std::filesystem::is_symlink(b.dataDir + "/RESTRICT.CBV"));
    EXPECT_EQ(c.after, readFileBytes(shared + "/LIST.CBV"));
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(shared)) names.insert(e.path().filename().string());
    EXPECT_EQ((std::set<std::string>{"LIST.CBV"}), names);
    removeBoard(b);
  }
}

// Texts written onto a text folder that fills up: each text is there whole
// or not at all, so that no empty or partial file is taken for the sysop's
// own by later runs.
TEST(TwinhostFullDisk, TextsAreWholeOrNotThere) {
  Board ref = makeBoard();
  ASSERT_EQ(0, twinhost(ref, {"texts"}).exitCode);
  const FileTree whole = snapshotTree(ref.textDir);
  removeBoard(ref);
  for (int pages : {0, 1, 3}) {
    SCOPED_TRACE(std::to_string(pages) + " pages free");
    Board b = makeBoard();
    {
      SmallDisk disk(b.textDir);
      if (!disk.mounted) GTEST_SKIP() << "cannot mount a tmpfs here (errno " << errno << ")";
      disk.fillLeaving(pages);
      RunResult r = twinhost(b, {"texts"});
      EXPECT_EQ(1, r.exitCode);
      EXPECT_NE(std::string::npos, r.errors.find("I/O error 28 (No space left on device) writing ")) << r.errors;
      for (const auto& [name, state] : snapshotTree(b.textDir)) {
        if (name == "FILL") continue;
        ASSERT_TRUE(whole.count(name)) << name;
        EXPECT_EQ(whole.at(name).bytes, state.bytes) << name;
      }
    }
    removeBoard(b);
  }
}

// An import onto a data folder that fills up: USERFILE.DAT ends in whole
// records, each the account it should be, and the checker still reads it.
TEST(TwinhostFullDisk, AnImportThatRunsOutOfRoomEndsInAWholeRecord) {
  std::string csv;
  for (int i = 0; i < 40; ++i) csv += "User" + std::to_string(i) + ",Name " + std::to_string(i) + ",,,pw,10\n";
  for (int pages : {0, 1, 2}) {
    SCOPED_TRACE(std::to_string(pages) + " pages free");
    Board b = makeBoard();
    writeFileBytes(b.root + "/new.csv", csv);
    const std::vector<UserRecord> old = {makeUser({"SysOp", "Sam", "", "", "x", 255}, 1),
                                         makeUser({"Ann", "Ann A", "", "", "y", 10}, 2),
                                         makeUser({"Ben", "Ben B", "", "", "z", 10}, 3)};
    {
      SmallDisk disk(b.dataDir);
      if (!disk.mounted) GTEST_SKIP() << "cannot mount a tmpfs here (errno " << errno << ")";
      writeUsers(b, old);
      writeFileBytes(b.dataDir + "/NETWORKS.LST", "1,1,VNET\r\n");
      writeFileBytes(b.dataDir + "/NET.1", "NODE ID: 1701\r\n");
      disk.fillLeaving(pages);
      RunResult r = twinhost(b, {"import", ".", "new.csv"});
      EXPECT_EQ(1, r.exitCode);
      EXPECT_NE(std::string::npos, r.errors.find("I/O error 28 (No space left on device) writing ")) << r.errors;
      const std::string bytes = readFileBytes(b.dataDir + "/USERFILE.DAT");
      EXPECT_EQ(0u, bytes.size() % kUserRecordSize) << bytes.size();
      std::vector<UserRecord> users = readUsers(b);
      ASSERT_LE(old.size(), users.size());
      for (size_t i = 0; i < old.size(); ++i) EXPECT_TRUE(users[i].bytes == old[i].bytes) << i;
      for (size_t i = old.size(); i < users.size(); ++i)
        EXPECT_EQ("User" + std::to_string(i - old.size()), handleValue(users[i])) << i;
      ::unlink((b.dataDir + "/FILL").c_str());
      EXPECT_EQ(0, runTwinward(b, {"1"}).exitCode);
    }
    removeBoard(b);
  }
}

}  // namespace twin
