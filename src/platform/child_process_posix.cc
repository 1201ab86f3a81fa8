/*
 * Starts a program with fork and exec in a session of its own, then watches it through polling and
 * waitpid. The start uses two pipes: one tells the parent whether the exec worked, the other
 * carries the child's standard error. The wait loop drains that second pipe, takes the exit status
 * and watches an optional stop queue, keeping its results in the Child it is handed. Once the end
 * has been taken, the ended flag keeps the later calls from using the process id again.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace twin {

namespace {

constexpr size_t kKeptErrors = 4096;

// In the child: sets up and execs; reports a failure through the pipe.
[[noreturn]] void execChild(const std::string& exe, const std::vector<std::string>& args, const std::string& dir,
                            const SignalMask& mask, pid_t parent, int errFd, int statusFd) {
  ::setsid();
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  // The death signal covers only a parent that dies after the prctl call. A changed parent id
  // shows it died before that, so the child leaves by itself.
  if (::getppid() != parent) ::_exit(127);
  ::sigprocmask(SIG_SETMASK, &mask, nullptr);
  ::signal(SIGPIPE, SIG_DFL);
  int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) {
    ::dup2(null, 0);
    ::dup2(null, 1);
  }
  ::dup2(errFd, 2);
  int err = 0;
  if (::chdir(dir.c_str()) != 0) {
    err = errno;
  } else {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(exe.c_str(), argv.data());
    err = errno;
  }
  ssize_t ignored = ::write(statusFd, &err, sizeof err);
  (void)ignored;
  ::_exit(127);
}

int64_t nowMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Reads what the child wrote to its standard error; false at its end.
bool drainErrors(Child& c) {
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(c.errFd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    if (n <= 0) return false;
    std::string& kept = c.outcome.errors;
    // Past the limit the bytes are still read but dropped, so a talkative child never blocks on a
    // full pipe. With 4000 bytes kept and 300 read, 96 are added.
    if (kept.size() < kKeptErrors) kept.append(buf, std::min(size_t(n), kKeptErrors - kept.size()));
  }
}

// Takes the exit status when the child has ended; true once it has.
bool reap(Child& c) {
  int status = 0;
  pid_t got;
  while ((got = ::waitpid(c.pid, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (got != c.pid) return false;
  if (c.errFd >= 0) {
    // Picks up what was written since the last poll. The pipe is non-blocking, so a descendant
    // still holding it cannot stall this.
    drainErrors(c);
    ::close(c.errFd);
    c.errFd = -1;
  }
  if (WIFEXITED(status)) c.outcome.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) c.outcome.signal = WTERMSIG(status);
  c.ended = true;
  return true;
}

}  // namespace

Child startChild(const std::string& exe, const std::vector<std::string>& args, const std::string& dir,
                 const SignalMask& mask) {
  Child c;
  int errPipe[2];
  int statusPipe[2];
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    c.outcome.startError = errno;
    return c;
  }
  if (::pipe2(statusPipe, O_CLOEXEC) != 0) {
    c.outcome.startError = errno;
    ::close(errPipe[0]);
    ::close(errPipe[1]);
    return c;
  }
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid == 0) execChild(exe, args, dir, mask, parent, errPipe[1], statusPipe[1]);
  // Saved at once, since the closes below may change errno.
  int forkErr = errno;
  ::close(errPipe[1]);
  ::close(statusPipe[1]);
  if (pid < 0) {
    c.outcome.startError = forkErr;
    ::close(errPipe[0]);
    ::close(statusPipe[0]);
    return c;
  }
  // The status pipe closes at the exec (or says why the exec failed).
  int execErr = 0;
  ssize_t got;
  while ((got = ::read(statusPipe[0], &execErr, sizeof execErr)) < 0 && errno == EINTR) {
  }
  ::close(statusPipe[0]);
  // An end of file, with 0 bytes read, means no failure was reported. A whole int is the errno of
  // a failed chdir or exec, and that child is reaped here so no zombie stays.
  if (got == ssize_t(sizeof execErr)) {
    ::close(errPipe[0]);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    c.outcome.startError = execErr;
    return c;
  }
  ::fcntl(errPipe[0], F_SETFL, ::fcntl(errPipe[0], F_GETFL) | O_NONBLOCK);
  c.pid = pid;
  c.errFd = errPipe[0];
  c.outcome.started = true;
  return c;
}

ChildWake waitChild(Child& c, int64_t timeoutMs, const StopSignalQueue* stops) {
  const int otherFd = stops ? stops->fd : -1;
  if (c.ended) return ChildWake::Ended;
  int64_t deadline = nowMs() + std::max<int64_t>(timeoutMs, 0);
  for (;;) {
    // poll skips negative descriptors, so a closed error pipe or an absent queue needs no special
    // case.
    pollfd fds[2] = {{c.errFd, POLLIN, 0}, {otherFd, POLLIN, 0}};
    int64_t left = std::max<int64_t>(deadline - nowMs(), 0);
    // A descendant may keep the error pipe open after the child's end:
    // its status is looked at every tick as well.
    int rc = ::poll(fds, 2, int(std::min<int64_t>(left, 200)));
    if (rc < 0 && errno != EINTR) return ChildWake::Timeout;
    if (rc > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && !drainErrors(c)) {
      ::close(c.errFd);
      c.errFd = -1;
    }
    // The end is tested first, so it wins over a stop or timeout in the same tick. A 500 ms limit
    // gives waits of about 200, 200 and 100 ms.
    if (reap(c)) return ChildWake::Ended;
    if (rc > 0 && otherFd >= 0 && (fds[1].revents & POLLIN)) return ChildWake::Other;
    if (nowMs() >= deadline) return ChildWake::Timeout;
  }
}

void signalChild(const Child& c, ChildSignal sig) {
  int number = sig == ChildSignal::Stop ? SIGTERM : sig == ChildSignal::Continue ? SIGCONT : SIGKILL;
  // setsid made the child's pid its group number, so the negated pid reaches the group. Without
  // the guard, the default pid of -1 would address process 1.
  if (c.pid > 0 && !c.ended) ::kill(-c.pid, number);
}

bool childHoldsStopSignals(const Child& c) {
  if (c.pid <= 0 || c.ended) return false;
  std::ifstream in("/proc/" + std::to_string(c.pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("SigBlk:", 0) != 0) continue;
    unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
    // Signal n is bit n - 1 of the hexadecimal mask: SIGTERM, 15, is bit 14, or 0x4000.
    return (mask >> (SIGTERM - 1)) & 1;
  }
  return false;
}

std::string ownExecutableDir() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  std::string path(buf, size_t(n));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool isExecutableFile(const std::string& path) {
  struct stat st{};
  // Folders can pass the X_OK test too, hence the regular file check.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace twin
