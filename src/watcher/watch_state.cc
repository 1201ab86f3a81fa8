/*
 * Turns the watcher's state into a small text file and back, and works out where that file lives.
 * The path comes from the environment plus a file name made from the board's folder, so each board
 * gets its own state. Saving renders the state as keyword lines and swaps the finished file into
 * place; loading parses those lines strictly and refuses what the writer would not produce, apart
 * from blank and comment lines. Writer and parser must change together, or a saved state stops
 * loading.
 */
#include "watcher/watch_state.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>

#include "platform/dos_path.h"
#include "platform/text_file.h"

namespace twin {

// "/srv/my bbs" becomes "srv-my%20bbs.state". A "-" in the path is itself escaped as %2D, so it
// can't be mistaken for a slash.
std::string stateFileName(const std::string& absBoardDir) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string name;
  for (size_t i = 0; i < absBoardDir.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(absBoardDir[i]);
    if (c == '/') {
      if (i > 0) name += '-';
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
               (c == '.' && !name.empty())) {
      name += char(c);
    } else {
      name += '%';
      name += kHex[c >> 4];
      name += kHex[c & 15];
    }
  }
  // The root folder "/" adds nothing in the loop.
  if (name.empty()) name = "-";
  constexpr size_t kSuffix = 6;  // ".state"
  if (name.size() + kSuffix <= kStateNameMax) return name + ".state";
  // Cut before an escape, never inside one; the hash tells long paths apart.
  size_t keep = kStateNameMax - kSuffix - 17;
  // An escape is three characters: a "%" last in the kept part has lost both digits, one second to
  // last has lost one.
  if (keep >= 2 && name[keep - 1] == '%') keep -= 1;
  else if (keep >= 2 && name[keep - 2] == '%') keep -= 2;
  char hash[20];
  std::snprintf(hash, sizeof hash, "~%016llx", static_cast<unsigned long long>(digestBytes(absBoardDir)));
  return name.substr(0, keep) + hash + ".state";
}

// FNV-1a, wrapping modulo 2^64. Since h is the running value, passing one result as the next h
// digests pieces as if they were joined.
uint64_t digestBytes(std::string_view bytes, uint64_t h) {
  for (char c : bytes) h = (h ^ uint8_t(c)) * 1099511628211ull;
  return h;
}

std::string defaultStatePath(const std::string& absBoardDir, const std::map<std::string, std::string>& env) {
  auto value = [&](const char* key) {
    auto it = env.find(key);
    return it == env.end() ? std::string() : it->second;
  };
  // The first variable that gives a folder wins. This one is used as it stands, while the others
  // get a twinward folder below them; with none set the result is empty.
  std::string dir = value("STATE_DIRECTORY");
  // systemd lists several directories with ":" when a unit names several.
  dir = dir.substr(0, dir.find(':'));
  // Windows keeps a user's program state under %LOCALAPPDATA%.
  if (dir.empty() && !value("LOCALAPPDATA").empty()) dir = value("LOCALAPPDATA") + "/twinward";
  if (dir.empty() && !value("XDG_STATE_HOME").empty()) dir = value("XDG_STATE_HOME") + "/twinward";
  if (dir.empty() && !value("HOME").empty()) dir = value("HOME") + "/.local/state/twinward";
  if (dir.empty()) return std::string();
  return joinPath(dir, stateFileName(absBoardDir));
}

// The comment names the board; an LF in its path is shown as "?", since it
// would end the comment and leave a line that does not read back.
std::string stateText(const WatchState& s, const std::string& absBoardDir) {
  std::string shown = absBoardDir;
  std::replace(shown.begin(), shown.end(), '\n', '?');
  std::string text = "# twinwatch state of " + shown + "\n";
  text += "last " + std::to_string(s.lastHandled) + "\n";
  // Zero means no check is under way, and the parser refuses "checking 0", so the line is left
  // out.
  if (s.checking > 0) text += "checking " + std::to_string(s.checking) + "\n";
  if (!s.waiting.empty()) {
    text += "waiting";
    for (int32_t k : s.waiting) text += " " + std::to_string(k);
    text += "\n";
  }
  // Both lines are written or neither, as the parser demands.
  if (s.device != 0 || s.inode != 0 || s.digest != 0) {
    char line[96];
    std::snprintf(line, sizeof line, "file %llu %llu\ndigest %016llx\n", static_cast<unsigned long long>(s.device),
                  static_cast<unsigned long long>(s.inode), static_cast<unsigned long long>(s.digest));
    text += line;
  }
  return text;
}

namespace {

// A decimal from lowest to INT32_MAX, the whole text.
std::optional<int32_t> number(std::string_view t, int32_t lowest) {
  int32_t v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // from_chars reports overflow in ec and stops early at trailing text. The test for "-" catches
  // "-0", which would otherwise pass as 0.
  if (ec != std::errc() || end != t.data() + t.size() || t.empty() || t[0] == '-' || v < lowest)
    return std::nullopt;
  return v;
}

// An unsigned decimal or (hex) hexadecimal number, the whole text.
std::optional<uint64_t> bigNumber(std::string_view t, int base) {
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, base);
  if (ec != std::errc() || end != t.data() + t.size() || t.empty()) return std::nullopt;
  return v;
}

}  // namespace

std::optional<WatchState> parseStateText(const std::string& text) {
  WatchState s;
  bool haveLast = false;
  bool haveChecking = false;
  bool haveFile = false;
  bool haveDigest = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) return std::nullopt;  // cut short
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    // A keyword's second appearance fails its test and falls through to the final refusal.
    if (line.substr(0, 5) == "last " && !haveLast) {
      auto n = number(line.substr(5), 0);
      if (!n) return std::nullopt;
      s.lastHandled = *n;
      haveLast = true;
    } else if (line.substr(0, 9) == "checking " && !haveChecking) {
      auto n = number(line.substr(9), 1);
      if (!n) return std::nullopt;
      s.checking = *n;
      haveChecking = true;
    } else if (line.substr(0, 8) == "waiting " && s.waiting.empty()) {
      for (std::string_view rest = line.substr(8);;) {
        size_t space = rest.find(' ');
        auto n = number(rest.substr(0, space), 1);
        if (!n) return std::nullopt;
        s.waiting.insert(*n);
        if (space == std::string_view::npos) break;
        rest.remove_prefix(space + 1);
      }
    } else if (line.substr(0, 5) == "file " && !haveFile) {
      std::string_view rest = line.substr(5);
      size_t space = rest.find(' ');
      if (space == std::string_view::npos) return std::nullopt;
      auto dev = bigNumber(rest.substr(0, space), 10);
      auto ino = bigNumber(rest.substr(space + 1), 10);
      if (!dev || !ino) return std::nullopt;
      s.device = *dev;
      s.inode = *ino;
      haveFile = true;
    } else if (line.substr(0, 7) == "digest " && !haveDigest && line.size() == 23) {
      auto d = bigNumber(line.substr(7), 16);
      if (!d) return std::nullopt;
      s.digest = *d;
      haveDigest = true;
    } else {
      return std::nullopt;
    }
  }
  if (!haveLast || haveFile != haveDigest) return std::nullopt;
  return s;
}

std::optional<WatchState> loadState(FileSystem& fs, const std::string& path) {
  std::string text;
  try {
    text = readWholeFile(fs, path, OpenMode::Read);
  } catch (const IoError& e) {
    // Only a file that does not exist counts as no state yet; other read errors throw, so they
    // can't pass for a first start.
    if (e.err == ENOENT) return std::nullopt;
    throw StateError{"state file " + path + " cannot be read: " + ioErrorText(e)};
  }
  std::optional<WatchState> s = parseStateText(text);
  if (!s)
    throw StateError{"state file " + path +
                     " is damaged (no \"last N\" line); fix it, or remove it and start with --from N"};
  return s;
}

void saveState(FileSystem& fs, const std::string& path, const WatchState& s, const std::string& absBoardDir) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  makeDirectories(fs, dir);
  // The new text goes to a neighbour in the same folder, so the rename replaces the old state in
  // one step and a failure before it leaves that state intact.
  std::string temp = path + ".new";
  std::string text = stateText(s, absBoardDir);
  File f = createFile(fs, temp);
  FileGuard guard{f};
  writeAll(fs, f, text.data(), text.size());
  // The contents must reach the disk before the rename, or a crash could leave the final name on
  // an incomplete file.
  syncFile(fs, f);
  closeFile(fs, f);
  renameFile(fs, temp, path);
  // Makes the rename itself survive a crash.
  syncDirectory(fs, dir);
}

}  // namespace twin
