/*
 * Turns inotify events and a stop descriptor into a single wake reason. The wait polls both,
 * drains the event queue when it is readable, and sleeps on for the time left if only other
 * entries changed. The fields wd and dir carry the watch between calls, so a lost directory forces
 * a new inotify_add_watch.
 */
#include "platform/dir_watch.h"

#include <poll.h>
#include <strings.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/clock.h"

namespace twin {

DirWatch openDirWatch() {
  DirWatch w;
  // Non-blocking, because drainEvents reads until the queue is empty and would otherwise hang on
  // its last read.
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
        // A moved directory keeps its watch under the new path, so it is removed here; IN_IGNORED
        // means the kernel has already dropped it.
        if (w.wd >= 0 && !(ev->mask & IN_IGNORED)) ::inotify_rm_watch(w.fd, w.wd);
        w.wd = -1;
        relevant = true;
      }
      if (ev->mask & IN_Q_OVERFLOW) relevant = true;
      if (ev->len > 0 && ::strcasecmp(ev->name, w.name.c_str()) == 0) relevant = true;
      // Records vary in size: len counts the name with its padding NULs, and is 0 for events on
      // the directory itself.
      at += ssize_t(sizeof(inotify_event) + ev->len);
    }
  }
}

Wake waitForChange(DirWatch& w, StopSignalQueue& s, int64_t timeoutMs) {
  if (stopRequested(s)) return Wake::Stop;
  int64_t deadline = monotonicMs() + (timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    // poll skips a negative descriptor, so without a watch only the stop signal or the timeout
    // ends the wait.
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

}  // namespace twin
