/*
 * Sets the address-space cap in the forked child, before exec, so the test process keeps its own
 * limit.
 */
#include "support/memory_limit.h"

namespace twin::test {

RunResult runWithMemoryLimit(const std::string& exe, const std::vector<std::string>& args, const std::string& dir,
                             rlim_t bytes) {
  return runProgram({.exe = exe, .args = args, .dir = dir, .outPath = "/dev/null", .inChild = [bytes] {
                       // Soft and hard limits are equal, so an unprivileged program cannot raise
                       // its cap again.
                       rlimit limit{bytes, bytes};
                       setrlimit(RLIMIT_AS, &limit);
                     }});
}

}  // namespace twin::test
