#include "platform/dir_watch.h"

#include <poll.h>
#include <strings.h>
#include <sys/inotify.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace twin {

StopSignals holdStopSignals() {
  StopSignals s;
  ::signal(SIGPIPE, SIG_IGN);
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGHUP);
  sigprocmask(SIG_BLOCK, &stops, &s.previousMask);
  s.fd = ::signalfd(-1, &stops, SFD_NONBLOCK | SFD_CLOEXEC);
  return s;
}

// Takes one pending signal from the descriptor, if any.
static void readSignal(StopSignals& s) {
  signalfd_siginfo info{};
  while (s.fd >= 0 && ::read(s.fd, &info, sizeof info) == ssize_t(sizeof info))
    if (s.received == 0) s.received = int(info.ssi_signo);
}

bool stopRequested(StopSignals& s) {
  readSignal(s);
  return s.received != 0;
}

DirWatch openDirWatch() {
  DirWatch w;
  w.fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  return w;
}

bool watchDirectory(DirWatch& w, const std::string& dir, const std::string& name) {
  if (w.fd < 0) return false;
  w.name = name;
  if (w.wd >= 0 && w.dir == dir) return true;
  if (w.wd >= 0) ::inotify_rm_watch(w.fd, w.wd);
  w.dir = dir;
  // Writes, closes, files renamed or created into place, and the directory
  // itself going away.
  w.wd = ::inotify_add_watch(w.fd, dir.c_str(),
                             IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM |
                                 IN_DELETE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF);
  return w.wd >= 0;
}

// Reads every queued event; true when one concerns the watched entry or
// the directory itself.  A lost directory ends the watch.
static bool drainEvents(DirWatch& w) {
  alignas(inotify_event) char buf[8192];
  bool relevant = false;
  for (;;) {
    ssize_t n = ::read(w.fd, buf, sizeof buf);
    if (n <= 0) return relevant;
    for (ssize_t at = 0; at < n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
      if (ev->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
        if (w.wd >= 0 && !(ev->mask & IN_IGNORED)) ::inotify_rm_watch(w.fd, w.wd);
        w.wd = -1;
        relevant = true;
      }
      if (ev->mask & IN_Q_OVERFLOW) relevant = true;
      if (ev->len > 0 && ::strcasecmp(ev->name, w.name.c_str()) == 0) relevant = true;
      at += ssize_t(sizeof(inotify_event) + ev->len);
    }
  }
}

Wake waitForChange(DirWatch& w, StopSignals& s, int64_t timeoutMs) {
  if (stopRequested(s)) return Wake::Stop;
  int64_t deadline = monotonicMs() + (timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    pollfd fds[2] = {{s.fd, POLLIN, 0}, {w.wd >= 0 ? w.fd : -1, POLLIN, 0}};
    int64_t left = deadline - monotonicMs();
    if (left < 0) left = 0;
    int rc = ::poll(fds, 2, int(left > INT_MAX ? INT_MAX : left));
    if (rc < 0 && errno != EINTR) return Wake::Timeout;
    if (stopRequested(s)) return Wake::Stop;
    if (rc > 0 && (fds[1].revents & POLLIN) && drainEvents(w)) return Wake::Change;
    if (rc == 0 || monotonicMs() >= deadline) return Wake::Timeout;
  }
}

bool enterFolder(const std::string& dir) { return ::chdir(dir.c_str()) == 0; }

std::string resolvedFolder(const std::string& dir) {
  if (char* real = ::realpath(dir.c_str(), nullptr)) {
    std::string out(real);
    std::free(real);
    return out;
  }
  std::string out = dir;
  if (out.empty() || out[0] != '/') {
    char buf[4096];
    if (::getcwd(buf, sizeof buf)) out = std::string(buf) + "/" + out;
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

int64_t monotonicMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

FolderLock tryLockFolder(const std::string& dir, int& fd) {
  fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FolderLock::Unsupported;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return FolderLock::Taken;
    if (errno == EINTR) continue;
    int err = errno;
    ::close(fd);
    fd = -1;
    errno = err;
    return err == EWOULDBLOCK ? FolderLock::Busy : FolderLock::Unsupported;
  }
}

int64_t folderOwner(const std::string& dir) {
  struct stat st{};
  return ::stat(dir.c_str(), &st) == 0 ? int64_t(st.st_uid) : -1;
}

bool runningAsRoot() { return ::geteuid() == 0; }

}  // namespace twin
