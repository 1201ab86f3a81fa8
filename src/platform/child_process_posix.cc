#include "platform/child_process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>

namespace twin {

namespace {

constexpr size_t kKeptErrors = 4096;

// In the child: sets up and execs; reports a failure through the pipe.
[[noreturn]] void startChild(const std::string& exe, const std::vector<std::string>& args,
                             const std::string& dir, const SignalMask& mask, pid_t parent, int errFd,
                             int statusFd) {
  ::setpgid(0, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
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

}  // namespace

ChildOutcome runChild(const std::string& exe, const std::vector<std::string>& args, const std::string& dir,
                      const SignalMask& mask) {
  ChildOutcome out;
  int errPipe[2];
  int statusPipe[2];
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    out.startError = errno;
    return out;
  }
  if (::pipe2(statusPipe, O_CLOEXEC) != 0) {
    out.startError = errno;
    ::close(errPipe[0]);
    ::close(errPipe[1]);
    return out;
  }
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid == 0) startChild(exe, args, dir, mask, parent, errPipe[1], statusPipe[1]);
  int forkErr = errno;
  ::close(errPipe[1]);
  ::close(statusPipe[1]);
  if (pid < 0) {
    out.startError = forkErr;
    ::close(errPipe[0]);
    ::close(statusPipe[0]);
    return out;
  }
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(errPipe[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (out.errors.size() < kKeptErrors)
      out.errors.append(buf, std::min(size_t(n), kKeptErrors - out.errors.size()));
  }
  ::close(errPipe[0]);
  int execErr = 0;
  bool execFailed = ::read(statusPipe[0], &execErr, sizeof execErr) == ssize_t(sizeof execErr);
  ::close(statusPipe[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (execFailed) {
    out.startError = execErr;
    return out;
  }
  out.started = true;
  if (WIFEXITED(status)) out.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) out.signal = WTERMSIG(status);
  return out;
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
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace twin
