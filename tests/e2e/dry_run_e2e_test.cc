// Dry runs: the real run minus the writes.  On boards that exercise every
// kind of write, a dry run leaves every file byte-identical with its
// modification time and creates none; its overlay ends holding exactly the
// bytes the real run then writes on the same board; it shows the same
// screen and ends with the same exit code.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "checker/checker_run.h"
#include "frame/program_main.h"
#include "host/mail_base.h"
#include "lister/lister_run.h"
#include "platform/dos_path.h"
#include "support/board.h"
#include "support/scenario_boards.h"

namespace twin::test {

namespace {

namespace fsys = std::filesystem;

struct Scenario {
  const char* name;
  bool lister;
  std::function<void(const Board&)> setUp;
  std::vector<std::string> args;  // the checker's, after --dry-run
  size_t filesChanged;             // by the real run
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

void messageFiles(const Board& b) {
  writeFileBytes(b.textDir + "/DUPENTRO.MSG", "Hello from the sysop.\r\n");
  writeHandleNotice(b);
  writeFileBytes(b.textDir + "/DUPEPHON.MSG", "Same phone.\r\n");
  writeFileBytes(b.textDir + "/DUPETWIT.MSG", "Access reduced.\r\n");
  writeFileBytes(b.textDir + "/DUPEALLT.MSG", "You were twitted too.\r\n");
  writeFileBytes(b.textDir + "/TWINWARD.TAG", "-- the demo board\r\n");
}

const Scenario kScenarios[] = {
    {"local and network mail through the mailing list, RESTRICT.CBV with a Ctrl-Z, TWITALL, "
     "notices from message files",
     false,
     [](const Board& b) {
       writeDuplicateAccounts(b);
       messageFiles(b);
       writeFileBytes(b.root + "/TWINWARD.CFG",
                      "RESTRICT=1\r\nTWITPHONE=1\r\nTWITALL=YES\r\nSETTWITSL=5\r\nSETTWITFLAGON=T\r\n"
                      "SETTWITCREDITS=0\r\nSETEXTRA1=twitted\r\nSYSOPMAILONLY=NO\r\n");
       writeFileBytes(b.dataDir + "/TWINROLL.REP", "Remote #7 @2002*1\r\nLocal #3 @1701*1\r\n");
       writeFileBytes(b.dataDir + "/RESTRICT.CBV", "555-9999    \r\n\x1a\x1a junk");
     },
     {"4"}, 7},
    {"local mail only, a new RESTRICT.CBV, the checked account twitted",
     false,
     [](const Board& b) {
       writeDuplicateAccounts(b);
       writeFileBytes(b.root + "/TWINWARD.CFG", "RESTRICT=0\r\nTWITPASSWORDS=1\r\nSETTWITSL=1\r\n");
     },
     {"4"}, 6},
    {"a network spool that exists already",
     false,
     [](const Board& b) {
       writeDuplicateAccounts(b);
       writeFileBytes(b.root + "/TWINWARD.CFG", "SYSOPMAILONLY=LIST\r\n");
       writeFileBytes(b.dataDir + "/TWINROLL.REP", "Remote #7 @2002*1\r\n");
       // One whole message already spooled: a header and its text.
       MailHeader earlier;
       earlier.TextOffset = 582;
       earlier.TextLength = 4;
       writeFileBytes(b.dataDir + "/SPOOL.NET", mailHeaderBytes(earlier) + "Hi\r\n");
     },
     {"4"}, 4},
    {"no EMAIL.BIN: the run stops with an I/O error after writing the report",
     false,
     [](const Board& b) {
       writeDuplicateAccounts(b);
       std::filesystem::remove(b.mailDir + "/EMAIL.BIN");
     },
     {"4"}, 1},
    {"no duplicate: nothing changes", false, writeDuplicateAccounts, {"2"}, 0},
    {"the lister with RESTRICT=0 and no RESTRICT.CBV yet", true, listerBoard, {}, 2},
    {"the lister over an old report and a RESTRICT.CBV with a Ctrl-Z", true,
     [](const Board& b) {
       writeDuplicateAccounts(b);
       writeFileBytes(b.root + "/TWINWARD.CFG", "RESTRICT=1\r\n");
       writeFileBytes(b.dataDir + "/TWINROLL.TXT", std::string(5000, 'x'));
       writeFileBytes(b.dataDir + "/RESTRICT.CBV", "555-9999    \r\n\x1a");
     },
     {}, 2},
};

// Sets every file of the board to one old time, so that a rewrite shows in
// the modification time even within the clock's tick.
void ageFiles(const Board& b) {
  const timespec old[2] = {{946684800, 0}, {946684800, 0}};
  for (const auto& [rel, state] : snapshotTree(b.root))
    ASSERT_EQ(0, utimensat(AT_FDCWD, (b.root + "/" + rel).c_str(), old, 0)) << rel;
}

RunResult runReal(const Scenario& s, const Board& b, bool dry,
                  const std::map<std::string, std::string>& env = {}) {
  std::vector<std::string> args = s.args;
  if (dry) args.insert(args.begin(), "--dry-run");
  return runProgram(s.lister ? TWINROLL_EXE : TWINWARD_EXE, args, b.root, env);
}

// A file as the overlay holds it: whether it exists, and its bytes.
struct OverlaidFile {
  bool exists = false;
  std::string bytes;
  bool operator==(const OverlaidFile&) const = default;
};

// What the overlay keeps of a file it only shows, here computed from the
// bytes themselves: their size and FNV-1a digest.
std::string shownSummary(std::string_view bytes) {
  uint64_t digest = 14695981039346656037u;
  for (char c : bytes) digest = (digest ^ uint8_t(c)) * 1099511628211u;
  return "shown " + std::to_string(bytes.size()) + " " + std::to_string(digest);
}

// Runs the dry run in a child of the test, as the program does, and reads
// back its overlay: every file by its path below the board (a file only
// shown by its summary).
std::map<std::string, OverlaidFile> overlayOf(const Scenario& s, const Board& b) {
  int pipeFds[2];
  EXPECT_EQ(0, pipe(pipeFds));
  pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    setenv("TWINWARD_FAKE_TIME", "1994-09-06 19:00:00.00", 1);
    unsetenv("TWINWARD_FAULT");
    int null = open("/dev/null", O_WRONLY);
    if (null < 0 || chdir(b.root.c_str()) != 0) _exit(127);
    Sys sys{makeConsole(OutputMode::Plain, null), FileSystem{}};
    startDryRun(sys.fs);
    guardedMain(sys, "test", [&] {
      if (s.lister)
        runLister(sys);
      else
        runChecker(sys, s.args);
    });
    std::string out;
    for (const OverlayFile* f : overlayFiles(sys.fs)) {
      std::string rel = fsys::relative(absolutePath(f->path), b.root).string();
      const std::string bytes = f->shown ? "shown " + std::to_string(f->text.size) + " " + std::to_string(f->text.digest)
                                         : f->bytes;
      out += rel + '\n' + (f->exists ? "1" : "0") + std::to_string(bytes.size()) + '\n' + bytes;
    }
    size_t done = 0;
    while (done < out.size()) {
      ssize_t n = write(pipeFds[1], out.data() + done, out.size() - done);
      if (n <= 0) _exit(126);
      done += size_t(n);
    }
    _exit(0);
  }
  close(pipeFds[1]);
  std::string in;
  char buf[65536];
  for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;) in.append(buf, size_t(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::map<std::string, OverlaidFile> files;
  size_t pos = 0;
  while (pos < in.size()) {
    size_t nl = in.find('\n', pos);
    std::string rel = in.substr(pos, nl - pos);
    size_t nl2 = in.find('\n', nl + 1);
    bool exists = in[nl + 1] == '1';
    size_t size = std::stoul(in.substr(nl + 2, nl2 - nl - 2));
    files[rel] = OverlaidFile{exists, in.substr(nl2 + 1, size)};
    pos = nl2 + 1 + size;
  }
  return files;
}

class DryRun : public ::testing::TestWithParam<Scenario> {};

TEST_P(DryRun, WritesNothingAndPredictsTheRealRunByteForByte) {
  const Scenario& s = GetParam();
  char tmpl[] = "/tmp/twdry-XXXXXX";
  std::string parent = mkdtemp(tmpl);
  Board b = makeBoard("", parent);
  s.setUp(b);
  ageFiles(b);
  FileTree before = snapshotTree(parent);

  RunResult dry = runReal(s, b, true);
  EXPECT_EQ(before, snapshotTree(parent)) << "the dry run changed the board";
  std::map<std::string, OverlaidFile> overlay = overlayOf(s, b);
  EXPECT_EQ(before, snapshotTree(parent)) << "the overlay run changed the board";

  // The board is unchanged, so it is an identical copy for the real run.
  RunResult real = runReal(s, b, false);
  FileTree after = snapshotTree(b.root);
  EXPECT_EQ(real.exitCode, dry.exitCode);
  EXPECT_EQ(real.errors, dry.errors);
  ASSERT_GE(dry.screen.size(), real.screen.size());
  EXPECT_EQ(real.screen, dry.screen.substr(0, real.screen.size()));
  std::string report = dry.screen.substr(real.screen.size());

  // Every file the real run left differently is in the overlay with those
  // bytes; every file of the overlay is as the real run left it.
  FileTree boardBefore;
  for (const auto& [rel, state] : before) boardBefore[fsys::relative(parent + "/" + rel, b.root).string()] = state;
  size_t changed = 0;
  for (const auto& [rel, state] : after) {
    auto was = boardBefore.find(rel);
    bool differs = was == boardBefore.end() || was->second.bytes != state.bytes;
    auto o = overlay.find(rel);
    if (differs) {
      ++changed;
      ASSERT_NE(o, overlay.end()) << rel << " was written but is not in the overlay";
    }
    if (o != overlay.end()) {
      const bool shown = o->second.bytes.starts_with("shown ");
      EXPECT_EQ(OverlaidFile({true, shown ? shownSummary(state.bytes) : state.bytes}), o->second) << rel;
    }
  }
  for (const auto& [rel, file] : overlay)
    EXPECT_TRUE(after.count(rel) || !file.exists) << rel << " is only in the overlay";
  EXPECT_EQ(s.filesChanged, changed);
  // A report exactly when something would change.
  EXPECT_EQ(changed > 0, !report.empty()) << report;

  removeBoard(b);
  rmdir(parent.c_str());
}

// The report below the screen: mail as twinhost shows it, the lines for
// RESTRICT.CBV, accounts as field changes, the written texts.
TEST(DryRunReport, SaysWhatWouldChangeFileByFile) {
  Board b = makeBoard("");
  kScenarios[0].setUp(b);
  RunResult dry = runReal(kScenarios[0], b, true);
  RunResult real = runReal(kScenarios[0], b, false);
  std::string report = dry.screen.substr(real.screen.size());
  for (const std::string& s : std::vector<std::string>{
           "\nDry run: no file was changed. A real run would have changed these files:\n",
           b.workDir + "/S4.DUP: new file, ",
           b.mailDir + "/EMAIL.DAT: 5 messages added, their texts appended to " + b.mailDir + "/EMAIL.BIN\n",
           "  To:      Local #3 @1701*1\n",
           b.dataDir + "/SPOOL.NET: 1 message added\n",
           "  To:      Remote #7 @2002*1\n",
           b.dataDir + "/RESTRICT.CBV: 1 line added (the end-of-file mark and 6 bytes after it cut off first)\n"
           "  555-0100    \n\n",
           b.dataDir + "/USERFILE.DAT: 3 accounts changed\n",
           "  user 1 Alice: security level 20 -> 5, flag T on, extra 1 \"",
           "\" -> \"twitted\", credits 100 -> 0\n",
           "\nHello from the sysop.\n",
           b.workDir + "/4.DUP: new file, 44 bytes, 3 lines\n  You were twitted too.\n",
       })
    EXPECT_NE(std::string::npos, report.find(s)) << s << "\n" << report;
  removeBoard(b);
}

TEST(DryRunReport, TheListersReportShowsItsFirstLinesAndSize) {
  Board b = makeBoard("");
  writeUsers(b, std::vector<UserRecord>(30, makeUser({"Same", "Same Name", "555-0100", "", "pw"})));
  RunResult r = runProgram(TWINROLL_EXE, {"--dry-run"}, b.root);
  EXPECT_EQ(0, r.exitCode);
  size_t at = r.screen.find(b.dataDir + "/TWINROLL.TXT: new file, ");
  ASSERT_NE(std::string::npos, at) << r.screen;
  std::string section = r.screen.substr(at);
  EXPECT_NE(std::string::npos, section.find("\n  TwinRoll v1.01 Report for ")) << section;
  EXPECT_NE(std::string::npos, section.find("more lines)\n")) << section;
  EXPECT_FALSE(fileExists(b.dataDir + "/TWINROLL.TXT"));
  removeBoard(b);
}

INSTANTIATE_TEST_SUITE_P(Boards, DryRun, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& i) {
                           return "case" + std::to_string(i.index);
                         });

}  // namespace

}  // namespace twin::test
