// The watcher's run: follow USERFILE.DAT and check each new account once.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/dir_watch.h"
#include "platform/files.h"
#include "watcher/board_files.h"
#include "watcher/watch_options.h"
#include "watcher/watch_state.h"

namespace twin {

// A record seen in USERFILE.DAT, and since when it has been unchanged.
struct SeenRecord {
  std::array<uint8_t, kUserRecordSize> bytes{};
  int64_t sinceMs = 0;
};

// Who a handled account is, to tell it again in a restored or replaced
// file: digests of its handle and of its real name.
struct AccountMark {
  uint64_t handle = 0;
  uint64_t name = 0;
  bool blank = false;  // both were blank: the board had not filled the record in yet
  bool operator==(const AccountMark&) const = default;
};

// A USERFILE.DAT that changed under the watcher, while it waits for the
// file to settle before it finds its place again.
struct Resettle {
  bool active = false;
  FileStamp stamp;       // as last seen
  int64_t sinceMs = 0;   // unchanged since
};

// Everything the run owns.
struct WatchRun {
  WatchOptions options;
  std::string boardDir;   // absolute
  std::string statePath;  // the state file
  std::string checker;    // the twinward to run
  FileSystem fs;
  File lock;  // the state file name + ".lock", held from the start to the end: one watcher per state file
  int boardLock = -1;  // the board folder's lock (Windows: -1, a mutex held to the end): one watcher per board
  bool boardLockPending = true;  // not taken yet (the folder was not there)
  StopSignalQueue signals;
  DirWatch watch;
  WatchState state;
  bool stateLoaded = false;   // read from the file, or set on the first pass
  bool stateUnsaved = false;  // changed since it was last written
  bool started = false;       // the first pass has run
  std::map<int32_t, SeenRecord> seen;
  std::set<std::string> warned;    // shared files already warned about
  std::string problem;             // the last problem reported, empty when none
  int64_t retryMs = 0;             // the pause before the next try after a problem
  std::vector<AccountMark> handled;  // users 1 to state.lastHandled, as handled
  bool handledKnown = false;         // handled has been read for this run
  Resettle resettle;
  std::map<int32_t, int64_t> retryAt;    // owed accounts whose check failed: not before then
  std::map<int32_t, int64_t> retryStep;  // and the pause that doubles on each failure
  std::string settingsSeen;   // TWINWARD.CFG as last checked
  std::string settingsError;  // its error then, empty when none
};

// Sets up the run from the options and the environment: the board's
// absolute folder, the state file (locked) and its contents, the checker.
// Throws BoardProblem, StateError or IoError.
WatchRun startWatch(const WatchOptions& options);

// Throws BoardProblem when the program runs as root on a board folder
// that another user owns, unless the options allow it.
void refuseRootOnOthersBoard(const WatchOptions& options, const std::string& boardDir);

// Follows the board until a stop signal; returns the exit code: 0, or 1
// when the state could not be saved at the stop.
int runWatch(WatchRun& run);

// "2026-12-24 10:00:03 " + text + "\n" to the stream, flushed.
void logLine(std::FILE* out, const std::string& text);

}  // namespace twin
