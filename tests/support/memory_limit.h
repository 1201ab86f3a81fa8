// Running a program under an address-space limit (POSIX).
#pragma once

#include <sys/resource.h>

#include <string>
#include <vector>

#include "support/program_run.h"

namespace twin::test {

// Whether this build has the address sanitizer, which reserves more
// address space than any limit the tests set.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

// Runs exe in dir with its address space limited to bytes; the screen is
// thrown away.
RunResult runWithMemoryLimit(const std::string& exe, const std::vector<std::string>& args, const std::string& dir,
                             rlim_t bytes);

}  // namespace twin::test
