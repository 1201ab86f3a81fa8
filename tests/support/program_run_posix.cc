// Starting the programs of a test on POSIX: fork, exec, a pipe, files or a
// pseudo-terminal for standard output, a time limit on every run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "support/board.h"

namespace twin::test {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// In a forked child: sets the fixed test clock, clears the fault plan,
// applies the extra environment (an empty value unsets the variable) and
// execs exe with args; exits 127 when the exec fails.
[[noreturn]] void execTestProgram(const std::string& exe, const std::vector<std::string>& args,
                                  const std::map<std::string, std::string>& env) {
  setenv("TWINWARD_FAKE_TIME", "1994-09-06 19:00:00.00", 1);
  unsetenv("TWINWARD_FAULT");
  for (const auto& [k, v] : env) {
    if (v.empty()) unsetenv(k.c_str());
    else setenv(k.c_str(), v.c_str(), 1);
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(exe.c_str(), argv.data());
  // Said on the run's standard error, so that a failing test shows why.
  dprintf(2, "test harness: cannot run %s: %s\n", exe.c_str(), std::strerror(errno));
  _exit(127);
}

// In the child: puts the file at path (made or emptied) on descriptor fd.
void fileOn(int fd, const std::string& path) {
  int opened = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (opened < 0) {
    dprintf(2, "test harness: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
    _exit(127);
  }
  dup2(opened, fd);
  if (opened != fd) close(opened);
}

// A new empty file under /tmp for a run's output; its path.
std::string tempFile(const char* what) {
  std::string name = std::string("/tmp/twin-") + what + "-XXXXXX";
  int fd = mkstemp(name.data());
  if (fd < 0) throw std::runtime_error("mkstemp");
  close(fd);
  return name;
}

// A descriptor reading the given bytes, for a child's standard input; the
// file behind it has no name.
int inputFile(const std::string& bytes) {
  std::string name = tempFile("stdin");
  int fd = open(name.c_str(), O_RDWR);
  unlink(name.c_str());
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()) || lseek(fd, 0, SEEK_SET) != 0)
    throw std::runtime_error("cannot write a run's standard input");
  return fd;
}

// Forks and starts the launch in the child: standard input from input (or
// the test's own when -1), standard output on outFd (or the launch's path),
// standard error on errPath.
pid_t forkLaunch(const Launch& l, int input, int outFd, const std::string& outPath, const std::string& errPath) {
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid != 0) return pid;
  if (input >= 0) {
    dup2(input, 0);
    close(input);
  }
  if (outFd >= 0) {
    dup2(outFd, 1);
    close(outFd);
  } else {
    fileOn(1, outPath);
  }
  fileOn(2, errPath);
  if (chdir(l.dir.c_str()) != 0) {
    dprintf(2, "test harness: cannot enter %s: %s\n", l.dir.c_str(), std::strerror(errno));
    _exit(127);
  }
  if (l.inChild) l.inChild();
  execTestProgram(l.exe, l.args, l.env);
}

// The result for a wait status.
RunResult ended(int status) {
  RunResult r;
  if (WIFSIGNALED(status)) {
    r.signal = WTERMSIG(status);
    r.exitCode = 128 + r.signal;
  } else {
    r.exitCode = WEXITSTATUS(status);
  }
  return r;
}

// Waits for pid until the deadline; a run still going then is killed and
// comes back hung (and fails the test).
RunResult awaitEnd(pid_t pid, Clock::time_point deadline, const std::string& exe) {
  int status = 0;
  for (;;) {
    pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) return ended(status);
    if (got < 0) throw std::runtime_error("waitpid");
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "run hung: " << exe;
      RunResult r;
      r.hung = true;
      return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Reads the pipe into screen until its end or until the child has ended
// and nothing more is there, within the deadline.
void drainWhileRunning(int fd, pid_t pid, Clock::time_point deadline, std::string& screen) {
  char buf[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, 50);
    if (ready > 0) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      screen.append(buf, size_t(n));
      continue;
    }
    siginfo_t info{};
    bool gone = waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
    if (gone || Clock::now() > deadline) break;
  }
  close(fd);
}

}  // namespace

RunResult runProgram(const Launch& l) {
  const auto deadline = Clock::now() + l.limit;
  // Standard error goes to a file beside the run, not into its folder,
  // which may be read-only.
  const std::string errPath = l.errPath.empty() ? tempFile("stderr") : l.errPath;
  int input = l.input ? inputFile(*l.input) : -1;
  int outPipe[2] = {-1, -1};
  if (l.outPath.empty() && pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  pid_t pid = forkLaunch(l, input, outPipe[1], l.outPath, errPath);
  if (input >= 0) close(input);
  RunResult r;
  if (outPipe[0] >= 0) {
    close(outPipe[1]);
    drainWhileRunning(outPipe[0], pid, deadline, r.screen);
  }
  std::string screen = std::move(r.screen);
  r = awaitEnd(pid, deadline, l.exe);
  r.screen = std::move(screen);
  if (l.errPath.empty()) {
    r.errors = readFileBytes(errPath);
    fs::remove(errPath);
  }
  return r;
}

RunResult runProgram(const std::string& exe, const std::vector<std::string>& args, const std::string& dir,
                     const std::map<std::string, std::string>& env) {
  return runProgram(Launch{.exe = exe, .args = args, .dir = dir, .env = env});
}

StartedProgram startProgram(const Launch& l) {
  StartedProgram p;
  p.limit = l.limit;
  p.ownOut = l.outPath.empty();
  p.ownErr = l.errPath.empty() && l.outPath.empty();
  p.outPath = l.outPath.empty() ? tempFile("stdout") : l.outPath;
  p.errPath = !l.errPath.empty() ? l.errPath : l.outPath.empty() ? tempFile("stderr") : l.outPath + ".err";
  int input = l.input ? inputFile(*l.input) : -1;
  p.pid = forkLaunch(l, input, -1, p.outPath, p.errPath);
  if (input >= 0) close(input);
  p.exe = l.exe;
  return p;
}

bool StartedProgram::running() const {
  if (pid <= 0) return false;
  siginfo_t info{};
  return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

std::string StartedProgram::out() const { return readFileBytes(outPath); }
std::string StartedProgram::err() const { return readFileBytes(errPath); }

namespace {

// Collects a started program's output once it has ended.
void collect(StartedProgram& p, RunResult& r) {
  p.pid = -1;
  if (p.ownOut) {
    r.screen = p.out();
    fs::remove(p.outPath);
  }
  if (p.ownErr) {
    r.errors = p.err();
    fs::remove(p.errPath);
  }
}

}  // namespace

RunResult finishProgram(StartedProgram& p) { return stopProgram(p, 0, p.limit); }

RunResult killProgram(StartedProgram& p) { return stopProgram(p, SIGKILL); }

RunResult stopProgram(StartedProgram& p, int sig, std::chrono::milliseconds limit) {
  if (p.pid <= 0) return {};
  if (sig != 0) kill(p.pid, sig);
  RunResult r = awaitEnd(p.pid, Clock::now() + limit, p.exe);
  collect(p, r);
  return r;
}

bool holdProgram(StartedProgram& p, RunResult* end) {
  if (p.pid <= 0 || kill(p.pid, SIGSTOP) != 0) return false;
  int status = 0;
  if (waitpid(p.pid, &status, WUNTRACED) != p.pid) return false;
  if (WIFSTOPPED(status)) return true;
  RunResult r = ended(status);
  collect(p, r);
  if (end) *end = r;
  return false;
}

TerminalRun runOnTerminal(const std::string& exe, const std::vector<std::string>& args, const std::string& dir,
                          const std::map<std::string, std::string>& env, TerminalSetup setup) {
  struct winsize size{};
  size.ws_row = uint16_t(setup.rows);
  size.ws_col = uint16_t(setup.cols);
  int errMaster = -1, errSlave = -1;
  if (setup.errorsApart && openpty(&errMaster, &errSlave, nullptr, nullptr, &size) != 0) {
    ADD_FAILURE() << "openpty: " << std::strerror(errno);
    return {};
  }
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    ADD_FAILURE() << "forkpty: " << std::strerror(errno);
    return {};
  }
  if (pid == 0) {
    if (errSlave >= 0) dup2(errSlave, 2);
    if (chdir(dir.c_str()) != 0) {
      dprintf(2, "test harness: cannot enter %s: %s\n", dir.c_str(), std::strerror(errno));
      _exit(127);
    }
    setenv("TERM", "xterm", 1);
    unsetenv("NO_COLOR");
    execTestProgram(exe, args, env);
  }
  if (errSlave >= 0) close(errSlave);
  TerminalRun r;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  char buf[4096];
  // Reads what is there; false once the terminal is gone (EIO).
  auto take = [&](int fd, std::string& to) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    to.append(buf, size_t(n));
    return true;
  };
  bool open = true;
  while (open) {
    pollfd p[2] = {{master, POLLIN, 0}, {errMaster, POLLIN, 0}};
    if (poll(p, errMaster >= 0 ? 2 : 1, 100) > 0) {
      if (p[0].revents != 0) open = take(master, r.bytes);
      if (errMaster >= 0 && p[1].revents & POLLIN) take(errMaster, r.errors);
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      ADD_FAILURE() << "run hung";
      break;
    }
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  if (errMaster >= 0) {
    // The second terminal stays open on our side: take what is left.
    pollfd p{errMaster, POLLIN, 0};
    while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN) && take(errMaster, r.errors)) {
    }
    close(errMaster);
  }
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

}  // namespace twin::test
