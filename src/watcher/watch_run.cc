#include "watcher/watch_run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/user_file.h"
#include "kit/version.h"
#include "platform/child_process.h"
#include "platform/clock.h"
#include "platform/dos_path.h"
#include "platform/environment.h"
#include "watcher/check_summary.h"

namespace twin {

namespace {

constexpr int64_t kFirstRetryMs = 1000;
constexpr int64_t kLongestRetryMs = 60000;
// New records read in one pass: a long backlog is taken in slices.
constexpr int32_t kRecordsPerPass = 256;

// The variables that choose the default state file.
std::map<std::string, std::string> stateEnvironment() {
  std::map<std::string, std::string> env;
  for (const char* key : {"STATE_DIRECTORY", "XDG_STATE_HOME", "HOME"})
    if (std::optional<std::string> v = environmentValue(key)) env[key] = *v;
#ifdef _WIN32
  if (std::optional<std::string> v = environmentValue("LOCALAPPDATA")) env["LOCALAPPDATA"] = *v;
#endif
  return env;
}

// TWINWATCH_TWINWARD, else twinward beside this program, else on the PATH.
std::string findChecker() {
  if (std::string set = environmentValue("TWINWATCH_TWINWARD").value_or(""); !set.empty()) {
    if (!isExecutableFile(set)) throw BoardProblem{"TWINWATCH_TWINWARD=" + set + " is no executable file"};
    return absolutePath(set);
  }
  std::string own = ownExecutableDir();
  if (!own.empty() && isExecutableFile(own + "/twinward")) return own + "/twinward";
  std::string list = environmentValue("PATH").value_or("");
  for (size_t start = 0; start <= list.size();) {
    size_t end = std::min(list.find(':', start), list.size());
    std::string dir = list.substr(start, end - start);
    if (!dir.empty() && isExecutableFile(dir + "/twinward")) return absolutePath(dir + "/twinward");
    start = end + 1;
  }
  throw BoardProblem{"twinward not found beside twinwatch or on the PATH; set TWINWATCH_TWINWARD"};
}

// The number of whole records in USERFILE.DAT.
int32_t currentUserCount(FileSystem& fs, const std::string& path) {
  File f = openFile(fs, path, OpenMode::Read);
  FileGuard guard{f};
  int32_t count = userCount(fileSize(fs, f));
  closeFile(fs, f);
  return count;
}

// Reads the given records (those still in the file) and notes since when
// each has been unchanged.
void observeRecords(WatchRun& run, const std::string& path, const std::vector<int32_t>& numbers, int64_t now) {
  File f = openFile(run.fs, path, OpenMode::Read);
  FileGuard guard{f};
  for (int32_t k : numbers) {
    std::array<uint8_t, kUserRecordSize> bytes;
    if (readAt(run.fs, f, uint64_t(k - 1) * kUserRecordSize, bytes.data(), bytes.size()) != bytes.size()) {
      run.seen.erase(k);
      continue;
    }
    auto it = run.seen.find(k);
    if (it == run.seen.end() || it->second.bytes != bytes) run.seen[k] = SeenRecord{bytes, now};
  }
  closeFile(run.fs, f);
}

// Writes the state now; stays marked unsaved when that fails.
void saveNow(WatchRun& run) {
  run.stateUnsaved = true;
  saveState(run.fs, run.statePath, run.state, run.boardDir);
  run.stateUnsaved = false;
}

// Warns once per file about each shared file that does not exist yet.
void warnMissing(WatchRun& run, const BoardView& board) {
  for (const SharedFile& f : sharedFiles(run.fs, board.paths)) {
    if (f.exists || !run.warned.insert(f.name).second) continue;
    logLine(stderr, "twinwatch: warning: " + f.name + " does not exist yet; a check would create it as " + f.path +
                        ", which a DOS emulator running the board does not see until RESCAN: run " +
                        "twinwatch --prepare before starting the emulator");
  }
}

// The first pass: where to begin, and the state it leaves.
void beginWatch(WatchRun& run, const BoardView& board, int32_t count) {
  if (run.options.from > 0) {
    if (run.stateLoaded)
      logLine(stdout, "starting at user " + std::to_string(run.options.from) + " (--from); the state file had user " +
                          std::to_string(run.state.lastHandled) + " as the last handled");
    run.state = WatchState{run.options.from - 1, 0, {}};
    run.stateUnsaved = true;
  } else if (!run.stateLoaded) {
    run.state = WatchState{count, 0, {}};
    run.stateUnsaved = true;
    logLine(stdout, "first start: the " + std::to_string(count) + " accounts already in " + board.userFile +
                        " are not checked; check one with \"twinward N\", or start with --from N to check from user N on");
  }
  if (run.state.checking > 0) {
    logLine(stdout, "user " + std::to_string(run.state.checking) +
                        ": its check was under way when the watcher stopped; checking it again");
    if (run.state.checking <= run.state.lastHandled) {
      // It waits with the others now; the state need not name it twice.
      run.state.waiting.insert(run.state.checking);
      run.state.checking = 0;
      run.stateUnsaved = true;
    }
  }
  run.stateLoaded = true;
  logLine(stdout, "following " + board.userFile + ": " + std::to_string(count) + " accounts, last handled user " +
                      std::to_string(run.state.lastHandled));
  warnMissing(run, board);
}

// Runs twinward for user k and logs what it did.  True when the account
// was inactive at its check, so that it waits to become active again.
bool checkAccount(WatchRun& run, const BoardView& board, int32_t k, const SeenRecord& seen) {
  warnMissing(run, board);
  run.state.checking = k;
  saveNow(run);
  BoardSnapshot before = takeSnapshot(run.fs, board, k);
  ChildOutcome outcome = runChild(run.checker, {std::to_string(k)}, run.boardDir, run.signals.previousMask);
  if (!outcome.started)
    throw BoardProblem{"cannot run " + run.checker + " for user " + std::to_string(k) + ": " +
                       std::strerror(outcome.startError)};
  BoardSnapshot after = takeSnapshot(run.fs, board, k);
  UserRecord rec{seen.bytes};
  CheckSummary summary = summarizeCheck(run.fs, k, before, after);
  // Only a check that ended normally stopped at "Inactive account.".
  summary.inactive = summary.inactive && outcome.signal == 0 && outcome.exitCode == 0;
  logLine(stdout, checkLogText(k, rec, summary, outcome));
  run.state.checking = 0;
  return summary.inactive;
}

// Whether record k has stayed unchanged for the settle time; else the
// milliseconds still to wait.
int64_t settleLeft(const WatchRun& run, int32_t k, int64_t now) {
  return run.seen.at(k).sinceMs + run.options.settleMs - now;
}

// One look at the board: checks at most one account.  Returns how long
// the next wait may be at most.
int64_t watchPass(WatchRun& run) {
  if (!enterFolder(run.boardDir))
    throw BoardProblem{"board folder " + run.boardDir + ": " + std::strerror(errno)};
  BoardView board = locateBoard(run.fs);
  watchDirectory(run.watch, board.userDir, "USERFILE.DAT");
  int32_t count = currentUserCount(run.fs, board.userFile);
  if (!run.started) {
    beginWatch(run, board, count);
    run.started = true;
  }
  if (run.stateUnsaved) saveNow(run);
  if (count < run.state.lastHandled) {
    logLine(stdout, "USERFILE.DAT now holds " + std::to_string(count) + " accounts, fewer than the " +
                        std::to_string(run.state.lastHandled) +
                        " handled (accounts removed or a backup restored); going on from its end");
    run.state.lastHandled = count;
    if (run.state.checking > count) run.state.checking = 0;
    run.seen.erase(run.seen.upper_bound(count), run.seen.end());
    run.state.waiting.erase(run.state.waiting.upper_bound(count), run.state.waiting.end());
    saveNow(run);
  }
  std::vector<int32_t> numbers(run.state.waiting.begin(), run.state.waiting.end());
  int32_t last = std::min(count, run.state.lastHandled + kRecordsPerPass);
  for (int32_t k = run.state.lastHandled + 1; k <= last; ++k) numbers.push_back(k);
  if (numbers.empty()) return run.options.pollMs;
  int64_t now = monotonicMs();
  observeRecords(run, board.userFile, numbers, now);

  int64_t wait = run.options.pollMs;
  // Inactive accounts that became active, and an interrupted check.
  for (int32_t k : std::vector<int32_t>(run.state.waiting.begin(), run.state.waiting.end())) {
    if (!run.seen.count(k) || securityLevel(UserRecord{run.seen[k].bytes}) <= 0) continue;
    int64_t left = settleLeft(run, k, now);
    if (left > 0) {
      wait = std::min(wait, left);
      continue;
    }
    SeenRecord seen = run.seen[k];
    if (!checkAccount(run, board, k, seen)) run.state.waiting.erase(k);
    run.seen.erase(k);
    saveNow(run);
    return 0;
  }
  // New accounts, in order: each waits for the one before it.
  for (int32_t k = run.state.lastHandled + 1; k <= last && run.seen.count(k); ++k) {
    int64_t left = settleLeft(run, k, now);
    if (left > 0) return std::min(wait, left);
    SeenRecord seen = run.seen[k];
    if (securityLevel(UserRecord{seen.bytes}) > 0) {
      if (checkAccount(run, board, k, seen)) run.state.waiting.insert(k);
    } else {
      run.state.waiting.insert(k);
      logLine(stdout, "user " + std::to_string(k) + " \"" + glyphs(handleValue(UserRecord{seen.bytes})) +
                          "\": inactive (security level 0); checked once it becomes active");
    }
    run.state.lastHandled = k;
    run.seen.erase(k);
    saveNow(run);
    return 0;
  }
  return wait;
}

// Reports a problem of the watcher itself; returns the growing pause.
int64_t reportProblem(WatchRun& run, const std::string& message) {
  run.retryMs = run.retryMs == 0 ? kFirstRetryMs : std::min(run.retryMs * 2, kLongestRetryMs);
  run.problem = message;
  logLine(stderr, "twinwatch: " + message + "; trying again in " + std::to_string(run.retryMs / 1000) + " s");
  return run.retryMs;
}

// "SIGTERM", "SIGINT".
std::string signalName(int sig) {
  if (sig == SIGTERM) return "SIGTERM";
  if (sig == SIGINT) return "SIGINT";
  return "signal " + std::to_string(sig);
}

}  // namespace

void logLine(std::FILE* out, const std::string& text) {
  LocalTime t = systemLocalTime();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  std::string line = stamp + text + "\n";
  std::fwrite(line.data(), 1, line.size(), out);
  std::fflush(out);
}

WatchRun startWatch(const WatchOptions& options) {
  WatchRun run;
  run.options = options;
  run.boardDir = resolvedFolder(options.boardDir);
  run.statePath = options.statePath.empty() ? defaultStatePath(run.boardDir, stateEnvironment())
                                            : absolutePath(options.statePath);
  if (run.statePath.empty())
    throw BoardProblem{"no place for the state file: none of STATE_DIRECTORY, XDG_STATE_HOME and HOME is set; "
                     "give --state FILE"};
  run.checker = findChecker();
  // A second watcher on the same state would run checks beside the first.
  std::string lockPath = run.statePath + ".lock";
  makeDirectories(run.fs, lockPath.substr(0, lockPath.rfind('/')));
  run.lock = openOrCreateFile(run.fs, lockPath);
  // A watcher killed while it started a check leaves a child that holds
  // the lock for the moment until it dies with its parent.
  for (int tries = 0; !tryLockFile(run.fs, run.lock); ++tries) {
    if (tries == 30) throw BoardProblem{"another twinwatch is following this board (it holds " + lockPath + ")"};
    pauseMilliseconds(100);
  }
  if (std::optional<WatchState> s = loadState(run.fs, run.statePath)) {
    run.state = *s;
    run.stateLoaded = true;
  }
  return run;
}

int runWatch(WatchRun& run) {
  run.signals = holdStopSignals();
  run.watch = openDirWatch();
  logLine(stdout, std::string("twinwatch ") + kVersion + " watching " + run.boardDir + " (state " + run.statePath +
                      ", checker " + run.checker + ")");
  if (run.watch.fd < 0) logLine(stderr, "twinwatch: inotify is not available; looking at the board on each poll");
  for (;;) {
    if (stopRequested(run.signals)) break;
    int64_t timeout = run.options.pollMs;
    bool troubled = false;
    try {
      timeout = std::min(timeout, watchPass(run));
      if (!run.problem.empty()) logLine(stderr, "twinwatch: following the board again");
      run.problem.clear();
      run.retryMs = 0;
    } catch (const BoardProblem& p) {
      timeout = reportProblem(run, p.message);
      troubled = true;
    } catch (const IoError& e) {
      timeout = reportProblem(run, ioErrorText(e));
      troubled = true;
    }
    // After a problem the whole pause is kept, whatever changes meanwhile.
    int64_t until = monotonicMs() + timeout;
    Wake wake = waitForChange(run.watch, run.signals, timeout);
    while (troubled && wake == Wake::Change && monotonicMs() < until)
      wake = waitForChange(run.watch, run.signals, until - monotonicMs());
    if (wake == Wake::Stop) break;
  }
  int code = 0;
  if (run.stateUnsaved) {
    try {
      saveNow(run);
    } catch (const IoError& e) {
      logLine(stderr, "twinwatch: the state was not saved: " + ioErrorText(e));
      code = 1;
    }
  }
  logLine(stdout, "stopped by " + signalName(run.signals.received) + "; last handled user " +
                      std::to_string(run.state.lastHandled));
  return code;
}

}  // namespace twin
