// The watcher's state file: the last account handled, the one whose check
// is under way and the handled ones still waiting for a check, kept across
// restarts.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace twin {

struct WatchState {
  int32_t lastHandled = 0;  // every account up to this one has been handled
  int32_t checking = 0;     // the account being checked, 0 when none
  std::set<int32_t> waiting{};  // handled but owed a check: inactive, or their check did not end well
  // The USERFILE.DAT handled: its device and inode, and a digest of the
  // real names of users 1 to lastHandled; absent (0) in older state files.
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t digest = 0;
  bool operator==(const WatchState&) const = default;
};

// A state file that cannot be used: the message names it.
struct StateError {
  std::string message;
};

// The state file's name for a board: its absolute path with "/" as "-",
// other bytes outside [A-Za-z0-9._] as %XX, and ".state"; a name that
// would be longer than kStateNameMax bytes keeps a readable prefix of it
// and a hash of the whole path instead.
constexpr size_t kStateNameMax = 200;  // room for ".new" and ".lock" within NAME_MAX
std::string stateFileName(const std::string& absBoardDir);

// FNV-1a, 64 bits, continued from h.
uint64_t digestBytes(std::string_view bytes, uint64_t h = 14695981039346656037ull);

// The default state file: in $STATE_DIRECTORY (its first entry), else
// $XDG_STATE_HOME/twinward, else ~/.local/state/twinward.  Empty when
// none of those is set.
std::string defaultStatePath(const std::string& absBoardDir, const std::map<std::string, std::string>& env);

// The file's text, and the text read back; nullopt when it does not parse.
std::string stateText(const WatchState& s, const std::string& absBoardDir);
std::optional<WatchState> parseStateText(const std::string& text);

// Reads the state; nullopt when the file does not exist.  Throws
// StateError when it cannot be read or does not parse.
std::optional<WatchState> loadState(FileSystem& fs, const std::string& path);

// Writes the state atomically: a temporary file beside it, flushed to
// disk, renamed over it.  Makes the folder when it is missing.
void saveState(FileSystem& fs, const std::string& path, const WatchState& s, const std::string& absBoardDir);

}  // namespace twin
