/*
 * Answers lookups from the C library's environment and the system's id calls, copying each value
 * found into a string.
 */
#include "platform/environment.h"

#include <strings.h>
#include <unistd.h>

#include <cstdlib>

namespace twin {

std::optional<std::string> environmentValue(const std::string& name) {
  if (const char* value = std::getenv(name.c_str())) return std::string(value);
  return std::nullopt;
}

// Walks the environment in its order; the first name that matches wins.
std::optional<std::string> environmentValueAnyCase(const std::string& name) {
  for (char** env = environ; env && *env; ++env) {
    const char* entry = *env;
    // The prefix must match before entry is indexed, which keeps the index inside it; the "=" then
    // turns away longer names, as PATH against PATHEXT=x.
    if (strncasecmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=')
      return std::string(entry + name.size() + 1);
  }
  return std::nullopt;
}

int processId() { return static_cast<int>(::getpid()); }

bool runningAsRoot() { return ::geteuid() == 0; }

}  // namespace twin
