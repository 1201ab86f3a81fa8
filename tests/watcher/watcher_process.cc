#include "watcher/watcher_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace twin::test {

namespace fs = std::filesystem;

WatcherProcess startWatcher(const std::vector<std::string>& args, const std::string& logDir,
                            const std::map<std::string, std::string>& env) {
  static int serial = 0;
  std::string tag = std::to_string(getpid()) + "-" + std::to_string(++serial);
  std::map<std::string, std::string> all{{"TWINWATCH_TWINWARD", TWINWARD_EXE}};
  for (const auto& [k, v] : env) all[k] = v;
  return startProgram({.exe = TWINWATCH_EXE,
                       .args = args,
                       .env = all,
                       .outPath = logDir + "/watch-" + tag + ".out",
                       .errPath = logDir + "/watch-" + tag + ".err"});
}

int countLines(const std::string& log, const std::string& text) {
  std::istringstream in(log);
  int n = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find(text) != std::string::npos) ++n;
  return n;
}

bool waitForLog(const WatcherProcess& w, const std::string& text, int times) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (countLines(w.out(), text) >= times) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

int stopWatcher(WatcherProcess& w, int sig) {
  if (w.pid <= 0) return -1;
  return stopProgram(w, sig).exitCode;
}

int stopWithin(WatcherProcess& w, int sig, int ms) {
  if (w.pid <= 0) return -1;
  return stopProgram(w, sig, std::chrono::milliseconds(ms)).exitCode;
}

RunResult runWatcherOnce(const std::vector<std::string>& args, const std::string& dir,
                         const std::map<std::string, std::string>& env) {
  std::map<std::string, std::string> all{{"TWINWATCH_TWINWARD", TWINWARD_EXE}};
  for (const auto& [k, v] : env) all[k] = v;
  return runProgram(TWINWATCH_EXE, args, dir, all);
}

std::string recordBytes(const UserRecord& r) {
  return std::string(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
}

void appendBytes(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) throw std::runtime_error(path);
  close(fd);
}

std::map<std::string, std::string> folderFiles(const std::string& dir, const std::vector<std::string>& skip) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::string rel = fs::relative(e.path(), dir).string();
    if (std::find(skip.begin(), skip.end(), rel) != skip.end()) continue;
    files[rel] = readFileBytes(e.path().string());
  }
  return files;
}

}  // namespace twin::test
