// Starting the programs of a test on POSIX: fork, exec, a pipe or a
// pseudo-terminal for standard output.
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

#include "support/board.h"

namespace twin::test {

namespace fs = std::filesystem;

namespace {

std::string drain(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
  close(fd);
  return out;
}

}  // namespace

void execTestProgram(const std::string& exe, const std::vector<std::string>& args,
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

RunResult runProgram(const std::string& exe, const std::vector<std::string>& args,
                     const std::string& dir, const std::map<std::string, std::string>& env) {
  // Standard error goes to a file beside the run, not into dir, which may
  // be read-only.
  char errTemplate[] = "/tmp/twin-stderr-XXXXXX";
  int errFd = mkstemp(errTemplate);
  if (errFd < 0) throw std::runtime_error("mkstemp");
  close(errFd);
  std::string errPath = errTemplate;
  int outPipe[2];
  if (pipe(outPipe) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(outPipe[1], 1);
    close(outPipe[0]);
    close(outPipe[1]);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    if (chdir(dir.c_str()) != 0) {
      dprintf(2, "test harness: cannot enter %s: %s\n", dir.c_str(), std::strerror(errno));
      _exit(127);
    }
    execTestProgram(exe, args, env);
  }
  close(outPipe[1]);
  RunResult r;
  r.screen = drain(outPipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.errors = readFileBytes(errPath);
  fs::remove(errPath);
  return r;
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

RunResult runProgramWithOutput(const std::string& exe, const std::vector<std::string>& args, const std::string& dir,
                               const std::string& outPath, const std::function<void()>& inChild) {
  std::string errPath = dir + ".stderr-capture";
  pid_t pid = fork();
  if (pid == 0) {
    int out = open(outPath.c_str(), O_WRONLY);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(127);
    dup2(out, 1);
    dup2(err, 2);
    if (inChild) inChild();
    execTestProgram(exe, args);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  RunResult r;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.errors = readFileBytes(errPath);
  fs::remove(errPath);
  return r;
}

}  // namespace twin::test
