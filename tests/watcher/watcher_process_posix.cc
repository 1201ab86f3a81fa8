// The watcher's test helpers that stop it by POSIX signals.
#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include "watcher/watcher_process.h"

namespace twin::test {

// Returns -1 without calling stopProgram when pid is zero or negative.
int stopWatcher(WatcherProcess& w, int sig) {
  if (w.pid <= 0) return -1;
  return stopProgram(w, sig).exitCode;
}

// Same pid guard as stopWatcher, but passes ms on as a chrono duration instead of leaving
// stopProgram's default.
int stopWithin(WatcherProcess& w, int sig, int ms) {
  if (w.pid <= 0) return -1;
  return stopProgram(w, sig, std::chrono::milliseconds(ms)).exitCode;
}

void appendBytes(const std::string& path, const std::string& bytes) {
  // Without O_CREAT the file must already exist; a missing one throws below.
  int fd = open(path.c_str(), O_WRONLY | O_APPEND);
  // A short write counts as failure too.
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) throw std::runtime_error(path);
  close(fd);
}

}  // namespace twin::test
