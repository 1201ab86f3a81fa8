// The watcher's run: follow USERFILE.DAT and check each new account once.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>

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

// Everything the run owns.
struct WatchRun {
  WatchOptions options;
  std::string boardDir;   // absolute
  std::string statePath;  // the state file
  std::string checker;    // the twinward to run
  FileSystem fs;
  File lock;  // held while the run follows the board: one watcher per state file
  StopSignals signals;
  DirWatch watch;
  WatchState state;
  bool stateLoaded = false;   // read from the file, or set on the first pass
  bool stateUnsaved = false;  // changed since it was last written
  bool started = false;       // the first pass has run
  std::map<int32_t, SeenRecord> seen;
  std::set<std::string> warned;    // shared files already warned about
  std::string problem;             // the last problem reported, empty when none
  int64_t retryMs = 0;             // the pause before the next try after a problem
};

// Sets up the run from the options and the environment: the board's
// absolute folder, the state file (locked) and its contents, the checker.
// Throws BoardProblem, StateError or IoError.
WatchRun startWatch(const WatchOptions& options);

// Follows the board until a stop signal; returns the exit code (0).
int runWatch(WatchRun& run);

// "2026-12-24 10:00:03 " + text + "\n" to the stream, flushed.
void logLine(std::FILE* out, const std::string& text);

}  // namespace twin
