// The command line of twinwatch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/usage_error.h"

namespace twin {

struct WatchOptions {
  std::string boardDir = ".";
  int64_t settleMs = 2000;  // a new record unchanged this long is complete
  int64_t pollMs = 5000;    // the longest sleep, for where inotify is silent
  std::string statePath;    // empty: the default place
  int32_t from = 0;         // first user number to check; 0 when not given
  int64_t checkTimeoutMs = 300000;  // a check still running this long is stopped
  bool allowRoot = false;   // run as root on a board that root does not own
  bool prepare = false;
  bool installTask = false;  // register a logon task for the board (Windows)
  bool removeTask = false;   // remove that task
  bool help = false;
  bool version = false;
};

extern const char* const kWatchUsage;

// Reads the options; throws UsageError.
WatchOptions parseWatchOptions(const std::vector<std::string>& args);

// Seconds with up to three decimals ("2", "0.25") as milliseconds.
std::optional<int64_t> parseSeconds(std::string_view text);

}  // namespace twin
