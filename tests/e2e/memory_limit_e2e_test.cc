// Both programs under a memory limit: a settings or text file too large to
// hold ends the run with a report that names that file, not a guess.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include "support/board.h"

namespace twin::test {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr rlim_t kLimit = 256u << 20;

// Runs a program in dir with its address space limited; the screen is
// thrown away.
RunResult runLimited(const std::string& exe, const std::vector<std::string>& args, const std::string& dir) {
  return runProgramWithOutput(exe, args, dir, "/dev/null", [] {
    rlimit limit{kLimit, kLimit};
    setrlimit(RLIMIT_AS, &limit);
  });
}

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
    writeUsers(b, {makeUser({"Alice", "Alice Smith", "555-0100", "", "pw1"}, 1),
                   makeUser({"Bob", "Bob Jones", "555-0100", "", "pw2"}, 2)});
    const std::string file = c.file(b);
    writeFileBytes(file, "");
    ASSERT_EQ(0, truncate(file.c_str(), off_t(1) << 30));
    RunResult r = runLimited(c.lister ? TWINROLL_EXE : TWINWARD_EXE, c.lister ? std::vector<std::string>{}
                                                                              : std::vector<std::string>{"2"},
                             b.root);
    EXPECT_EQ(1, r.exitCode) << r.errors;
    EXPECT_EQ("I/O error 12 (Cannot allocate memory) reading " + file + "\n", r.errors);
    removeBoard(b);
  }
}

}  // namespace twin::test
