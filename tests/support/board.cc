#include "support/board.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace twin::test {

namespace fs = std::filesystem;

UserRecord makeUser(const TestUser& u, int seed) {
  UserRecord r;
  for (size_t i = 0; i < r.bytes.size(); ++i) r.bytes[i] = uint8_t((i * 7 + size_t(seed) * 13) % 251 + 1);
  setAccountFields(r, {u.handle, u.realName, u.voicePhone, u.dataPhone, u.password, u.securityLevel, 100});
  return r;
}

void writeFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool fileExists(const std::string& path) { return fs::exists(path); }

FileTree snapshotTree(const std::string& dir) {
  FileTree tree;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    struct stat st{};
    if (::stat(e.path().c_str(), &st) != 0) throw std::runtime_error("cannot stat " + e.path().string());
    tree[fs::relative(e.path(), dir).string()] =
        FileState{readFileBytes(e.path()), int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
  }
  return tree;
}

std::string sysPathsBytes(const std::string& dataDir, const std::string& textDir,
                          const std::string& workDir, const std::string& mailDir) {
  std::array<uint8_t, kHostPathsSize> rec;
  rec.fill('x');
  setField(rec, pathField::DataDir, dataDir);
  setField(rec, pathField::TextDir, textDir);
  setField(rec, pathField::WorkDir, workDir);
  setField(rec, pathField::MailDir, mailDir);
  return std::string(reinterpret_cast<const char*>(rec.data()), rec.size());
}

Board makeBoard(const std::string& config, const std::string& parent) {
  std::string tmpl = parent + "/twb-XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
  Board b;
  b.root = tmpl;
  b.dataDir = b.root + "/DATA";
  b.textDir = b.root + "/TEXT";
  b.workDir = b.root + "/WORK";
  b.mailDir = b.root + "/MAIL";
  for (const auto& d : {b.dataDir, b.textDir, b.workDir, b.mailDir}) fs::create_directory(d);
  writeFileBytes(b.root + "/SYSPATHS.CFG", sysPathsBytes(b.dataDir, b.textDir, b.workDir, b.mailDir));
  writeFileBytes(b.dataDir + "/NETWORKS.LST", "1,1,VNET\r\n");
  writeFileBytes(b.dataDir + "/NET.1", "NODE ID: 1701\r\n");
  writeFileBytes(b.mailDir + "/EMAIL.DAT", "");
  writeFileBytes(b.mailDir + "/EMAIL.BIN", "");
  writeFileBytes(b.root + "/TWINWARD.CFG", config);
  writeFileBytes(b.dataDir + "/USERFILE.DAT", "");
  return b;
}

void removeBoard(const Board& b) {
  std::error_code ec;
  if (!b.root.empty()) fs::remove_all(b.root, ec);
}

void writeUsers(const Board& b, const std::vector<UserRecord>& users) {
  std::string bytes;
  for (const auto& u : users) bytes.append(reinterpret_cast<const char*>(u.bytes.data()), u.bytes.size());
  writeFileBytes(b.dataDir + "/USERFILE.DAT", bytes);
}

std::vector<UserRecord> readUsers(const Board& b) {
  std::string bytes = readFileBytes(b.dataDir + "/USERFILE.DAT");
  std::vector<UserRecord> users(bytes.size() / kUserRecordSize);
  for (size_t i = 0; i < users.size(); ++i)
    std::copy_n(bytes.data() + i * kUserRecordSize, kUserRecordSize, users[i].bytes.begin());
  return users;
}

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

RunResult runTwinward(const Board& b, const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env) {
  return runProgram(TWINWARD_EXE, args, b.root, env);
}

RunResult runTwinroll(const Board& b, const std::map<std::string, std::string>& env) {
  return runProgram(TWINROLL_EXE, {}, b.root, env);
}

std::string screenRow(const std::string& screen, int r) {
  std::istringstream in(screen);
  std::string line;
  for (int i = 1; std::getline(in, line); ++i)
    if (i == r) return line;
  return "";
}

std::string coded(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '^' && i + 1 < s.size() && s[i + 1] == 'C') {
      out += '\x03';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace twin::test
