// Both programs under a memory limit: a settings or text file too large to
// hold ends the run with a report that names that file, not a guess; a dry
// run of the lister needs no more memory for a large TWINROLL.TXT than the
// real run.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include "support/board.h"
#include "support/scenario_boards.h"
#include "support/memory_limit.h"

namespace twin::test {

namespace {

constexpr rlim_t kLimit = 256u << 20;

}  // namespace

TEST(MemoryLimit, AFileTooLargeToHoldIsNamed) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
  struct Case {
    const char* name;
    bool lister;
    std::string (*file)(const Board&);  // made 1 GiB long (sparse)
  } cases[] = {
      {"the checker's settings", false, [](const Board& b) { return b.root + "/TWINWARD.CFG"; }},
      {"the lister's settings", true, [](const Board& b) { return b.root + "/TWINWARD.CFG"; }},
      {"the network list", false, [](const Board& b) { return b.dataDir + "/NETWORKS.LST"; }},
      {"the caller's notice", false, [](const Board& b) { return b.textDir + "/DUPENTRO.MSG"; }},
      {"the tag line", false, [](const Board& b) { return b.textDir + "/TWINWARD.TAG"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board b = makeBoard();
    writePhoneTwins(b);
    const std::string file = c.file(b);
    writeFileBytes(file, "");
    ASSERT_EQ(0, truncate(file.c_str(), off_t(1) << 30));
    const std::vector<std::string> args = c.lister ? std::vector<std::string>{} : std::vector<std::string>{"2"};
    RunResult r = runWithMemoryLimit(c.lister ? TWINROLL_EXE : TWINWARD_EXE, args, b.root, kLimit);
    EXPECT_EQ(1, r.exitCode) << r.errors;
    EXPECT_EQ("I/O error 12 (Cannot allocate memory) reading " + file + "\n", r.errors);
    removeBoard(b);
  }
}

// 12,000 accounts in 40 groups that share a phone: a report of about 200 MB,
// which the dry run shows by its size and first lines within a limit far
// below it, as the real run writes it.
TEST(MemoryLimit, TheListersDryRunDoesNotHoldItsReport) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
  Board b = makeBoard("PASSWORDS=NO\r\n");
  std::vector<UserRecord> users;
  for (int i = 0; i < 12000; ++i) {
    const std::string n = std::to_string(i);
    users.push_back(makeUser({"Caller" + n, "Name " + n, "555-" + std::to_string(1000 + i % 40), "", "pw" + n}, i));
  }
  writeUsers(b, users);
  RunResult dry = runWithMemoryLimit(TWINROLL_EXE, {"--dry-run"}, b.root, kLimit);
  EXPECT_EQ(0, dry.exitCode) << dry.errors;
  EXPECT_EQ("", dry.errors);
  EXPECT_FALSE(fileExists(b.dataDir + "/TWINROLL.TXT"));

  RunResult real = runProgram(TWINROLL_EXE, {}, b.root);
  ASSERT_EQ(0, real.exitCode) << real.errors;
  const std::string report = readFileBytes(b.dataDir + "/TWINROLL.TXT");
  ASSERT_GT(report.size(), size_t(150) << 20);
  const size_t lines = size_t(std::count(report.begin(), report.end(), '\n'));
  dry = runProgram(TWINROLL_EXE, {"--dry-run"}, b.root);
  EXPECT_NE(std::string::npos, dry.screen.find(b.dataDir + "/TWINROLL.TXT: rewritten (was " +
                                               std::to_string(report.size()) + " bytes), " +
                                               std::to_string(report.size()) + " bytes, " +
                                               std::to_string(lines) + " lines\n  TwinRoll v1.01 Report for "))
      << dry.screen.substr(0, 4000);
  EXPECT_NE(std::string::npos, dry.screen.find("  ... (" + std::to_string(lines - 20) + " more lines)\n"));
  removeBoard(b);
}

// SIMILAR= looks for likely duplicates after the exact scan, with threads
// and memory of its own: under any limit in which the exact check alone
// completes, the check with the key completes too and reports its exact
// match (the likely duplicates, or that they were not looked for).  Where
// the limit falls between one more thread's stack and its first buffers
// depends on the threads' timing, so the limits are swept.
TEST(MemoryLimit, TheLikelyLookNeverStopsTheExactCheck) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
  constexpr int kAccounts = 40000;
  std::vector<UserRecord> users;
  for (int i = 0; i < kAccounts - 2; ++i) {
    const std::string n = std::to_string(i);
    users.push_back(makeUser({"Caller" + n, "Name " + n, "555-" + std::to_string(1000000 + i), "", "pw" + n}, i));
  }
  users.push_back(makeUser({"Zeb", "Zebulon Quartermaine", "555-2000000", "", "WXQZPL"}));
  // #8's phone, and likely #39999.
  users.push_back(makeUser({"Newcomer", "Quartermaine, Zebulon", "555-1000007", "", "WXQZPL7"}));
  const std::string subject = std::to_string(kAccounts);
  for (const char* config : {"", "SIMILAR=0.5\r\n"}) {
    SCOPED_TRACE(*config ? "SIMILAR=" : "without SIMILAR=");
    for (rlim_t mib = 8; mib <= 64; mib += 4) {
      SCOPED_TRACE(std::to_string(mib) + " MiB");
      Board b = makeBoard(config);
      writeUsers(b, users);
      RunResult r = runWithMemoryLimit(TWINWARD_EXE, {subject}, b.root, mib << 20);
      EXPECT_EQ(0, r.exitCode) << r.errors;
      const std::string report = readFileBytes(b.workDir + "/S" + subject + ".DUP");
      EXPECT_NE(std::string::npos, report.find("User \x03" "0#\x03" "18\r\n")) << report.substr(0, 2000);
      if (*config) {
        EXPECT_NE(std::string::npos, report.find("Likely Duplicates")) << report.substr(0, 2000);
      }
      removeBoard(b);
    }
  }
}

}  // namespace twin::test
