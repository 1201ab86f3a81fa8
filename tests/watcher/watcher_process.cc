/*
 * Runs the built twinwatch for the tests and reads what it leaves behind. A test either starts it
 * in the background with startWatcher and then polls its log or a marker file, or runs it to its
 * end with runWatcherOnce. Both ways point the watcher at the built twinward first and then apply
 * the caller's variables, so a test can put another checker in its place. The waits give up after
 * a limit and return false, which leaves the failure to the caller's assertion.
 */
#include "watcher/watcher_process.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace twin::test {

namespace fs = std::filesystem;

namespace {

// This test process's id, which keeps the log files of parallel runs apart.
long ownProcessId() {
#ifdef _WIN32
  return long(_getpid());
#else
  return long(getpid());
#endif
}

}  // namespace

WatcherProcess startWatcher(const std::vector<std::string>& args, const std::string& logDir,
                            const std::map<std::string, std::string>& env) {
  // Keeps the logs of several watchers of one test process apart, even in the same folder: the
  // first tag ends in -1, the next in -2.
  static int serial = 0;
  std::string tag = std::to_string(ownProcessId()) + "-" + std::to_string(++serial);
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
    // The whole log is counted again from its start, so a caller who waits for a second occurrence
    // must pass times = 2.
    if (countLines(w.out(), text) >= times) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool waitForFileText(const std::string& path, const std::string& text) {
  // 500 pauses of 20 ms make the 10 s; the time for reading the file comes on top.
  for (int i = 0; i < 500; ++i) {
    if (readFileBytes(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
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

std::map<std::string, std::string> folderFiles(const std::string& dir, const std::vector<std::string>& skip) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::string rel = fs::relative(e.path(), dir).string();
    // Names in skip must be whole paths relative to dir, as a bare file name matches just at the
    // top level.
    if (std::find(skip.begin(), skip.end(), rel) != skip.end()) continue;
    files[rel] = readFileBytes(e.path().string());
  }
  return files;
}

}  // namespace twin::test
