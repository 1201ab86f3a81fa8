// There is no task scheduler to register with on POSIX systems: the
// watcher runs as a systemd unit there.
#include "platform/scheduled_task.h"

#include <climits>

#include <unistd.h>

namespace twin {

bool haveTaskScheduler() { return false; }

TaskOutcome registerTask(const std::string&, const std::string&) { return {false, "no task scheduler here"}; }

TaskOutcome deleteTask(const std::string&) { return {false, "no task scheduler here"}; }

std::string currentUserAccount() { return std::string(); }

std::string nativePath(const std::string& path) { return path; }

std::string ownExecutablePath() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

}  // namespace twin
