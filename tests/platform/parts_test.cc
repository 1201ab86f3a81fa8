// Work split into parts: every part runs, and a part's failure reaches the
// caller once all have ended, instead of ending the program.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "platform/parts.h"

namespace twin {
namespace {

TEST(RunInParts, EveryPartRunsOnceAndTheFirstFailureIsRethrownAfterAll) {
  for (size_t n : {size_t(0), size_t(1), size_t(7)}) {
    std::vector<std::atomic<int>> runs(n);
    runInParts(n, [&](size_t part) { ++runs[part]; });
    for (size_t p = 0; p < n; ++p) EXPECT_EQ(1, runs[p].load()) << n << " parts, part " << p;
  }
  std::vector<std::atomic<int>> runs(6);
  try {
    runInParts(6, [&](size_t part) {
      ++runs[part];
      if (part == 2 || part == 4) throw std::runtime_error("part " + std::to_string(part));
    });
    ADD_FAILURE() << "no failure came back";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ("part 2", e.what());
  }
  for (size_t p = 0; p < 6; ++p) EXPECT_EQ(1, runs[p].load()) << p;
}

}  // namespace
}  // namespace twin
