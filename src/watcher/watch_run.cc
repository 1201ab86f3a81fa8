#include "watcher/watch_run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <set>
#include <utility>

#include "config/board_settings.h"
#include "frame/settings_screen.h"
#include "host/record_fields.h"
#include "host/user_file.h"
#include "kit/fatal_display.h"
#include "kit/version.h"
#include "platform/child_process.h"
#include "platform/clock.h"
#include "platform/directories.h"
#include "platform/dos_path.h"
#include "platform/environment.h"
#include "platform/sys.h"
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

// Warns once per file about each shared file that does not exist yet.
void warnMissing(WatchRun& run, const BoardView& board) {
  for (const SharedFile& f : sharedFiles(run.fs, board.paths)) {
    if (f.exists || !run.warned.insert(f.name).second) continue;
    logLine(stderr, "twinwatch: warning: " + f.name + " does not exist yet; a check would create it as " + f.path +
                        ", which a DOS emulator running the board does not see until RESCAN: run " +
                        "twinwatch --prepare before starting the emulator");
  }
}

// The mark of a record: digests of its handle and real name as stored.
AccountMark markOf(std::string_view rec) {
  std::string_view handle = rec.substr(userField::Handle.offset, userField::Handle.width);
  std::string_view name = rec.substr(userField::RealName.offset, userField::RealName.width);
  bool blank = handle.find_first_not_of(std::string_view("\0 ", 2)) == std::string_view::npos &&
               name.find_first_not_of(std::string_view("\0 ", 2)) == std::string_view::npos;
  return AccountMark{digestBytes(handle), digestBytes(name), blank};
}

// The same account, when its handle or its real name is unchanged (a
// caller may change one of them, not both at once), or when the handled
// record was still blank (the board fills a record in after appending it).
bool sameAccount(const AccountMark& now, const AccountMark& handled) {
  return now.handle == handled.handle || now.name == handled.name || handled.blank;
}

// The marks of every record of the file, read a slice at a time.
std::vector<AccountMark> readMarks(FileSystem& fs, const std::string& path, FileStamp& stamp) {
  constexpr size_t kSlice = 64;
  std::vector<AccountMark> marks;
  File f = openFile(fs, path, OpenMode::Read);
  FileGuard guard{f};
  stamp = fileStamp(fs, f);
  std::vector<char> buf(kSlice * kUserRecordSize);
  for (uint64_t at = 0;;) {
    size_t got = readAt(fs, f, at, buf.data(), buf.size());
    for (size_t i = 0; i + kUserRecordSize <= got; i += kUserRecordSize)
      marks.push_back(markOf(std::string_view(buf.data() + i, kUserRecordSize)));
    if (got < buf.size()) break;
    at += got;
  }
  closeFile(fs, f);
  return marks;
}

// The digest of the real names of the first n marks, as the state keeps it.
uint64_t namesDigest(const std::vector<AccountMark>& marks, size_t n) {
  uint64_t d = digestBytes({});
  for (size_t i = 0; i < n && i < marks.size(); ++i)
    d = digestBytes(std::string_view(reinterpret_cast<const char*>(&marks[i].name), 8), d);
  return d;
}

// Writes the state now, with the digest of the handled accounts; stays
// marked unsaved when that fails.
void saveNow(WatchRun& run) {
  run.stateUnsaved = true;
  if (run.handledKnown) run.state.digest = namesDigest(run.handled, run.handled.size());
  saveState(run.fs, run.statePath, run.state, run.boardDir);
  run.stateUnsaved = false;
}

// Takes the current file's first lastHandled records as the handled ones.
void adoptMarks(WatchRun& run, std::vector<AccountMark> marks, const FileStamp& stamp) {
  marks.resize(std::min(marks.size(), size_t(run.state.lastHandled)));
  run.handled = std::move(marks);
  run.handledKnown = true;
  run.state.device = stamp.device;
  run.state.inode = stamp.inode;
}

// The first pass: where to begin, and the state it leaves.
void beginWatch(WatchRun& run, const BoardView& board, int32_t count) {
  FileStamp stamp;
  std::vector<AccountMark> marks = readMarks(run.fs, board.userFile, stamp);
  count = int32_t(marks.size());
  if (run.options.from > 0) {
    if (run.stateLoaded)
      logLine(stdout, "starting at user " + std::to_string(run.options.from) + " (--from); the state file had user " +
                          std::to_string(run.state.lastHandled) + " as the last handled");
    // The accounts still owed a check before that user stay owed.
    std::set<int32_t> waiting(run.state.waiting.begin(), run.state.waiting.lower_bound(run.options.from));
    if (run.state.checking > 0 && run.state.checking < run.options.from) waiting.insert(run.state.checking);
    run.state = WatchState{.lastHandled = run.options.from - 1, .waiting = waiting};
    run.stateUnsaved = true;
  } else if (!run.stateLoaded) {
    run.state = WatchState{.lastHandled = count};
    run.stateUnsaved = true;
    logLine(stdout, "first start: the " + std::to_string(count) + " accounts already in " + board.userFile +
                        " are not checked; check one with \"twinward N\", or start with --from N to check from user N on");
  } else if (run.state.device != 0 || run.state.inode != 0) {
    // A file restored, replaced or rewritten while the watcher was down: its
    // accounts are taken as there, so that none is checked twice.
    bool shorter = count < run.state.lastHandled;
    if (shorter || namesDigest(marks, size_t(run.state.lastHandled)) != run.state.digest) {
      logLine(stdout, board.userFile + " is not the file handled before (" + std::to_string(count) +
                          " accounts; " + std::to_string(run.state.lastHandled) +
                          " were handled): restored, replaced or rewritten while the watcher was stopped; its " +
                          "accounts are taken as handled; check one with \"twinward N\", or start with --from N " +
                          "to check from user N on");
      run.state = WatchState{.lastHandled = count};
      run.stateUnsaved = true;
    }
  }
  adoptMarks(run, std::move(marks), stamp);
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
  run.stateUnsaved = true;
  logLine(stdout, "following " + board.userFile + ": " + std::to_string(count) + " accounts, last handled user " +
                      std::to_string(run.state.lastHandled));
  warnMissing(run, board);
}

// Looks at TWINWARD.CFG whenever it changes, with the checker's own
// reader, and logs each error once: a check would stop on it.
void watchSettings(WatchRun& run) {
  std::string path = findHostFile(run.fs, "TWINWARD.CFG", searchListWithPath(true));
  std::string seen = path;
  if (!path.empty()) {
    try {
      seen += '\n' + readWholeFile(run.fs, path, OpenMode::Read);
    } catch (const IoError& e) {
      seen += '\n' + ioErrorText(e);
    }
  }
  if (seen == run.settingsSeen) return;
  run.settingsSeen = seen;
  std::string error;
  try {
    readSettings(run.fs, ConfigReader::Checker);
  } catch (const ConfigFailure& f) {
    error = inertLine(errorLine({}, settingsStop(f).message));
  } catch (const IoError& e) {
    error = ioErrorText(e);
  }
  if (error == run.settingsError) return;
  if (error.empty())
    logLine(stderr, "twinwatch: TWINWARD.CFG: twinward takes the settings again; the accounts owed a check are checked");
  else
    logLine(stderr, "twinwatch: TWINWARD.CFG: twinward would stop: " + error +
                        "; checks are tried again until the file is mended");
  run.settingsError = error;
}

// How a check ended, for the account's place in the state.
enum class CheckEnd { Done, Inactive, NotChecked };

// Runs the checker for user k within its time limit.  A stop signal to the
// watcher gives it a moment to finish; a check stopped is asked the way
// SIGTERM asks, which it holds over a mail post, and killed only outside one.
ChildOutcome runCheck(WatchRun& run, int32_t k) {
  constexpr int64_t kStopGraceMs = 1000;  // after a stop signal, before the check is asked to stop
  constexpr int64_t kTermGraceMs = 1000;  // after SIGTERM, before SIGKILL (outside a post)
  Child c = startChild(run.checker, {std::to_string(k)}, run.boardDir, run.signals.previousMask);
  if (!c.outcome.started) return c.outcome;
  std::string who = "user " + std::to_string(k) + ": ";
  int64_t until = monotonicMs() + run.options.checkTimeoutMs;
  bool asked = false;   // SIGTERM sent
  bool posting = false; // told that it finishes a post
  for (;;) {
    const StopSignalQueue* stops = run.signals.received != 0 ? nullptr : &run.signals;
    ChildWake wake = waitChild(c, until - monotonicMs(), stops);
    if (wake == ChildWake::Ended) break;
    if (wake == ChildWake::Other) {
      if (stopRequested(run.signals) && !asked) until = std::min(until, monotonicMs() + kStopGraceMs);
      continue;
    }
    if (monotonicMs() < until) continue;
    if (!asked) {
      if (run.signals.received == 0)
        logLine(stdout, who + "check still running after " + std::to_string(run.options.checkTimeoutMs / 1000) +
                            " s; stopping it");
      else
        logLine(stdout, who + "check still running at the stop; stopping it");
      signalChild(c, ChildSignal::Stop);
      signalChild(c, ChildSignal::Continue);
      asked = true;
      until = monotonicMs() + kTermGraceMs;
    } else if (childHoldsStopSignals(c)) {
      if (!posting) logLine(stdout, who + "the check finishes its mail post first");
      posting = true;
      until = monotonicMs() + kTermGraceMs;
    } else {
      signalChild(c, ChildSignal::Kill);
      until = monotonicMs() + kTermGraceMs;
    }
  }
  return c.outcome;
}

// Notes where account k stands after its check (or after it settled
// inactive) and saves the state at once.
void settleAccount(WatchRun& run, int32_t k, const SeenRecord& seen, CheckEnd end) {
  run.state.checking = 0;
  AccountMark mark = markOf(std::string_view(reinterpret_cast<const char*>(seen.bytes.data()), kUserRecordSize));
  if (k > run.state.lastHandled) {
    run.state.lastHandled = k;
    run.handled.resize(size_t(k - 1));
    run.handled.push_back(mark);
  } else if (size_t(k) <= run.handled.size()) {
    run.handled[size_t(k - 1)] = mark;
  }
  if (end == CheckEnd::Done) {
    run.state.waiting.erase(k);
    run.retryAt.erase(k);
    run.retryStep.erase(k);
  } else {
    run.state.waiting.insert(k);
  }
  if (end == CheckEnd::NotChecked) {
    int64_t& step = run.retryStep[k];
    step = step == 0 ? kFirstRetryMs : std::min(step * 2, kLongestRetryMs);
    run.retryAt[k] = monotonicMs() + step;
  }
  saveNow(run);
}

// Runs twinward for user k and logs what it did.
void checkAccount(WatchRun& run, const BoardView& board, int32_t k, const SeenRecord& seen) {
  warnMissing(run, board);
  run.state.checking = k;
  saveNow(run);
  BoardSnapshot before = takeSnapshot(run.fs, board, k);
  ChildOutcome outcome = runCheck(run, k);
  if (!outcome.started)
    throw BoardProblem{"cannot run " + run.checker + " for user " + std::to_string(k) + ": " +
                       std::strerror(outcome.startError)};
  // The account's fate first, from one record and one stamp: a failure or
  // a kill from here on must not have the check run again.
  bool ended = outcome.signal == 0 && outcome.exitCode == 0;
  std::string recordNow;
  try {
    File f = openFile(run.fs, board.userFile, OpenMode::Read);
    FileGuard guard{f};
    recordNow.resize(kUserRecordSize);
    if (readAt(run.fs, f, uint64_t(k - 1) * kUserRecordSize, recordNow.data(), kUserRecordSize) != kUserRecordSize)
      recordNow.clear();
    closeFile(run.fs, f);
  } catch (const IoError&) {
    recordNow.clear();
  }
  bool reported = !(stampOf(run.fs, before.reportPath) == before.report);
  std::string_view recordBefore(reinterpret_cast<const char*>(seen.bytes.data()), kUserRecordSize);
  bool inactive = ended && stoppedInactive(reported, recordBefore, recordNow);
  settleAccount(run, k, seen, !ended ? CheckEnd::NotChecked : inactive ? CheckEnd::Inactive : CheckEnd::Done);

  BoardSnapshot after = takeSnapshot(run.fs, board, k);
  CheckSummary summary = summarizeCheck(run.fs, k, before, after);
  summary.inactive = inactive;
  std::string line = checkLogText(k, UserRecord{seen.bytes}, summary, outcome);
  if (!ended) line += "; tried again in " + std::to_string(run.retryStep[k] / 1000) + " s";
  logLine(stdout, line);
}

// Whether record k has stayed unchanged for the settle time; else the
// milliseconds still to wait.
int64_t settleLeft(const WatchRun& run, int32_t k, int64_t now) {
  return run.seen.at(k).sinceMs + run.options.settleMs - now;
}

// Record k of the file, or empty when the file holds no such record.
std::string recordAt(FileSystem& fs, const std::string& path, int32_t k) {
  File f = openFile(fs, path, OpenMode::Read);
  FileGuard guard{f};
  std::string rec(kUserRecordSize, '\0');
  if (readAt(fs, f, uint64_t(k - 1) * kUserRecordSize, rec.data(), rec.size()) != rec.size()) rec.clear();
  closeFile(fs, f);
  return rec;
}

// Whether USERFILE.DAT is still the file whose accounts were handled: the
// same file, not shorter, its last handled account the same.  A file
// replaced by a rename with the same accounts first is the same.
std::string identityChange(WatchRun& run, const BoardView& board, int32_t count) {
  FileStamp stamp = stampOf(run.fs, board.userFile);
  int32_t last = run.state.lastHandled;
  if (count < last)
    return "now holds " + std::to_string(count) + " accounts, fewer than the " + std::to_string(last) + " handled";
  if (last > 0) {
    std::string rec = recordAt(run.fs, board.userFile, last);
    if (rec.empty() || !sameAccount(markOf(rec), run.handled[size_t(last - 1)]))
      return "holds another account as user " + std::to_string(last) + ", the last handled";
  }
  if (stamp.device == run.state.device && stamp.inode == run.state.inode) return {};
  FileStamp now;
  std::vector<AccountMark> marks = readMarks(run.fs, board.userFile, now);
  for (size_t i = 0; i < size_t(last); ++i)
    if (i >= marks.size() || !sameAccount(marks[i], run.handled[i]))
      return "was replaced by a file with other accounts";
  run.state.device = now.device;
  run.state.inode = now.inode;
  saveNow(run);
  return {};
}

// After a change of the file's identity: waits until it has settled, then
// goes on after the last account that it had handled and still holds.
// Returns the wait, or -1 once it goes on.
int64_t findPlaceAgain(WatchRun& run, const BoardView& board) {
  FileStamp stamp = stampOf(run.fs, board.userFile);
  int64_t now = monotonicMs();
  if (!(stamp == run.resettle.stamp)) {
    run.resettle.stamp = stamp;
    run.resettle.sinceMs = now;
  }
  int64_t quiet = std::max<int64_t>(run.options.settleMs, 1000);
  if (now - run.resettle.sinceMs < quiet) return run.resettle.sinceMs + quiet - now;
  FileStamp read;
  std::vector<AccountMark> marks = readMarks(run.fs, board.userFile, read);
  if (!(read == stamp)) {
    run.resettle.stamp = read;
    run.resettle.sinceMs = monotonicMs();
    return quiet;
  }
  // A handled account is still there at its own number (where a caller may
  // have changed its handle or its real name), or at another number with
  // both unchanged: a signup that shares only a real name or a handle with
  // a handled account (a caller back under a new handle) is new.
  std::set<std::pair<uint64_t, uint64_t>> accounts;
  for (const AccountMark& m : run.handled) accounts.insert({m.handle, m.name});
  int32_t place = 0;
  for (size_t i = 0; i < marks.size(); ++i)
    if ((i < run.handled.size() && sameAccount(marks[i], run.handled[i])) ||
        accounts.count({marks[i].handle, marks[i].name}))
      place = int32_t(i + 1);
  // An owed account stays owed where the same account still is.
  std::set<int32_t> waiting;
  for (int32_t k : run.state.waiting)
    if (k <= place && size_t(k) <= run.handled.size() && sameAccount(marks[size_t(k - 1)], run.handled[size_t(k - 1)]))
      waiting.insert(k);
  logLine(stdout, "USERFILE.DAT settled with " + std::to_string(marks.size()) + " accounts; going on after user " +
                      std::to_string(place) + ", the last of those handled before" +
                      (waiting.size() < run.state.waiting.size()
                           ? "; " + std::to_string(run.state.waiting.size() - waiting.size()) +
                                 " owed accounts are no longer there"
                           : ""));
  run.state = WatchState{.lastHandled = place, .waiting = waiting};
  adoptMarks(run, std::move(marks), read);
  run.seen.clear();
  run.retryAt.clear();
  run.retryStep.clear();
  run.resettle.active = false;
  saveNow(run);
  return -1;
}

// Takes the lock on the board folder; false while another watcher holds
// it.  A folder that is not there yet is locked once it is.
bool lockBoard(WatchRun& run) {
  if (!run.boardLockPending) return true;
  FolderLock got = tryLockFolder(run.boardDir, run.boardLock);
  if (got == FolderLock::Busy) return false;
  if (got == FolderLock::Unsupported && (errno == ENOENT || errno == ENOTDIR)) return true;
  if (got == FolderLock::Unsupported)
    logLine(stderr, "twinwatch: warning: the board folder " + run.boardDir + " takes no lock (" +
                        std::strerror(errno) + "); only the state file's lock keeps a second watcher out");
  run.boardLockPending = false;
  return true;
}

int64_t followBoard(WatchRun& run, const BoardView& board);

// One look at the board: checks at most one account.  Returns how long
// the next wait may be at most.
int64_t watchPass(WatchRun& run) {
  if (!enterFolder(run.boardDir))
    throw BoardProblem{"board folder " + run.boardDir + ": " + std::strerror(errno)};
  if (!lockBoard(run)) throw BoardProblem{"another twinwatch is following the board " + run.boardDir};
  BoardView board = locateBoard(run.fs);
  try {
    return followBoard(run, board);
  } catch (const IoError& e) {
    // The file went away between finding it and reading it.
    if (e.err == ENOENT && e.path == board.userFile) throw userFileMissing(board.paths);
    throw;
  }
}

// Begins the watch on the first pass, saves a state left unsaved, and
// notices a USERFILE.DAT that another file took the place of: that one is
// waited for until it settles.
void takeStock(WatchRun& run, const BoardView& board, int32_t count) {
  if (!run.started) {
    beginWatch(run, board, count);
    run.started = true;
  }
  if (run.stateUnsaved) saveNow(run);
  if (run.resettle.active) return;
  std::string change = identityChange(run, board, count);
  if (change.empty()) return;
  logLine(stdout, "USERFILE.DAT " + change +
                      " (a backup restored, or the file replaced); waiting for it to settle; accounts it held "
                      "before are not checked again");
  run.resettle = Resettle{.active = true, .stamp = FileStamp{}, .sinceMs = 0};
}

// The user numbers to look at in this pass: the owed accounts, then the
// new ones up to last.
std::vector<int32_t> numbersToObserve(const WatchRun& run, int32_t last) {
  std::vector<int32_t> numbers(run.state.waiting.begin(), run.state.waiting.end());
  for (int32_t k = run.state.lastHandled + 1; k <= last; ++k) numbers.push_back(k);
  return numbers;
}

// Checks the first owed account (inactive before, or whose check did not
// end well) that is active, settled and due; true when it checked one.
// Otherwise wait is cut to when the next one is due.
bool checkOwedAccount(WatchRun& run, const BoardView& board, int64_t now, int64_t& wait) {
  for (int32_t k : std::vector<int32_t>(run.state.waiting.begin(), run.state.waiting.end())) {
    if (!run.seen.count(k) || securityLevel(UserRecord{run.seen[k].bytes}) <= 0) continue;
    int64_t left = settleLeft(run, k, now);
    if (auto r = run.retryAt.find(k); r != run.retryAt.end()) left = std::max(left, r->second - now);
    if (left > 0) {
      wait = std::min(wait, left);
      continue;
    }
    SeenRecord seen = run.seen[k];
    run.seen.erase(k);
    checkAccount(run, board, k, seen);
    return true;
  }
  return false;
}

// Handles the next new account once it has settled (each waits for the
// one before it): checks it, or notes it inactive.  Returns how long the
// next wait may be at most.
int64_t handleNewAccount(WatchRun& run, const BoardView& board, int32_t last, int64_t now, int64_t wait) {
  int32_t k = run.state.lastHandled + 1;
  if (k > last || !run.seen.count(k)) return wait;
  int64_t left = settleLeft(run, k, now);
  if (left > 0) return std::min(wait, left);
  SeenRecord seen = run.seen[k];
  run.seen.erase(k);
  if (securityLevel(UserRecord{seen.bytes}) > 0) {
    checkAccount(run, board, k, seen);
  } else {
    settleAccount(run, k, seen, CheckEnd::Inactive);
    logLine(stdout, "user " + std::to_string(k) + " " + handleLabel(UserRecord{seen.bytes}) +
                        ": inactive (security level 0); checked once it becomes active");
  }
  return 0;
}

// The pass over a board that was found: checks at most one account.
int64_t followBoard(WatchRun& run, const BoardView& board) {
  watchDirectory(run.watch, board.userDir, "USERFILE.DAT");
  watchSettings(run);
  int32_t count = currentUserCount(run.fs, board.userFile);
  takeStock(run, board, count);
  if (run.resettle.active) {
    int64_t wait = findPlaceAgain(run, board);
    if (wait >= 0) return std::min(wait, run.options.pollMs);
    count = currentUserCount(run.fs, board.userFile);
  }
  int32_t last = std::min(count, run.state.lastHandled + kRecordsPerPass);
  std::vector<int32_t> numbers = numbersToObserve(run, last);
  if (numbers.empty()) return run.options.pollMs;
  int64_t now = monotonicMs();
  observeRecords(run, board.userFile, numbers, now);
  int64_t wait = run.options.pollMs;
  if (checkOwedAccount(run, board, now, wait)) return 0;
  return handleNewAccount(run, board, last, now, wait);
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
#ifdef SIGHUP
  if (sig == SIGHUP) return "SIGHUP";
#endif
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

void refuseRootOnOthersBoard(const WatchOptions& options, const std::string& boardDir) {
  if (options.allowRoot || !runningAsRoot()) return;
  int64_t owner = folderOwner(boardDir);
  if (owner <= 0) return;
  throw BoardProblem{"running as root on the board " + boardDir + ", which user " + std::to_string(owner) +
                     " owns: its checks would write there with root's rights, in folders that user may change (a link "
                     "planted there leads the writes elsewhere); "
                     "run twinwatch as the board's owner, or give --allow-root"};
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
  refuseRootOnOthersBoard(options, run.boardDir);
  // A second watcher on the same board, whatever its state file, would
  // check each signup again: the lock is on the board folder itself.
  for (int tries = 0; !lockBoard(run); ++tries) {
    if (tries == 30) throw BoardProblem{"another twinwatch is following the board " + run.boardDir};
    pauseMilliseconds(100);
  }
  // A second watcher on the same state would run checks beside the first.
  std::string lockPath = run.statePath + ".lock";
  makeDirectories(run.fs, lockPath.substr(0, lockPath.rfind('/')));
  run.lock = openOrCreateFile(run.fs, lockPath);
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
  run.signals = queueStopSignals();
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
    } catch (const std::bad_alloc&) {
      // The state of a check that ended is saved before anything large is
      // read: this pass is given up and tried again.
      timeout = reportProblem(run, "out of memory");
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
