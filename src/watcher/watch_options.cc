/*
 * Turns the command line into a WatchOptions and holds the usage text. parseWatchOptions walks the
 * arguments once, and optionValue moves the index past each value it takes, so that a value is not
 * read again as an option or folder. Times pass through secondsOption and parseSeconds and come
 * out as whole milliseconds. Bad input throws UsageError, which runProgram prints together with
 * the usage text. Conflicts between options are tested after the walk, so their order does not
 * matter.
 */
#include "watcher/watch_options.h"

#include "frame/program_main.h"

namespace twin {

// The defaults of 2, 5 and 300 seconds repeat the initial values in WatchOptions (2000, 5000 and
// 300000 ms); change both together.
const char* const kWatchUsage =
    "usage: twinwatch [--settle S] [--poll S] [--check-timeout S] [--state FILE]\n"
    "                 [--from N] [--allow-root] [BOARD_DIR]\n"
    "       twinwatch --prepare [--allow-root] [BOARD_DIR]\n"
    "       twinwatch --install-task [OPTIONS] BOARD_DIR | --remove-task BOARD_DIR\n"
    "Checks each account appended to the board's USERFILE.DAT with twinward, once,\n"
    "as soon as the board has finished writing it.  BOARD_DIR defaults to \".\".\n"
    "  --settle S    a new record must stay unchanged S seconds (default 2)\n"
    "  --poll S      look at the file at least every S seconds (default 5)\n"
    "  --state FILE  where the last handled account is kept\n"
    "                (default $STATE_DIRECTORY, else ~/.local/state/twinward/)\n"
    "  --from N      check from user N on, instead of after the last handled one\n"
    "  --check-timeout S\n"
    "                stop a check still running after S seconds (default 300);\n"
    "                the account is checked again later\n"
    "  --allow-root  run as root on a board folder that root does not own (its\n"
    "                checks then write there with root's rights)\n"
    "  --prepare     create the missing RESTRICT.CBV, EMAIL.DAT, EMAIL.BIN and\n"
    "                SPOOL.NET empty, before a DOS emulator starts, and exit\n"
    "  --install-task, --remove-task\n"
    "                on Windows: register (or remove) a Task Scheduler task that\n"
    "                runs twinwatch with the options given for the board at logon\n"
    "  --help, --version\n"
    "TWINWATCH_TWINWARD names the checker to run (default: twinward beside\n"
    "twinwatch, else on the PATH).\n";

std::optional<int64_t> parseSeconds(std::string_view text) {
  int64_t whole = 0;
  int64_t millis = 0;
  size_t i = 0;
  // Twelve characters bound the whole part below 10^12, so neither the sum nor the later
  // multiplication by 1000 can overflow 64 bits.
  if (text.empty() || text.size() > 12) return std::nullopt;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) whole = whole * 10 + (text[i] - '0');
  // At least one digit must come before the point: ".5" and "-1" are refused here.
  if (i == 0) return std::nullopt;
  if (i < text.size()) {
    if (text[i] != '.' || i + 1 == text.size()) return std::nullopt;
    // Works in integers, so no rounding creeps in: "0.25" adds 2 * 100 and 5 * 10 for 250 ms. At a
    // fourth decimal the scale has dropped to 0 and the text is refused, not cut.
    int64_t scale = 100;
    for (++i; i < text.size(); ++i, scale /= 10) {
      if (text[i] < '0' || text[i] > '9' || scale == 0) return std::nullopt;
      millis += (text[i] - '0') * scale;
    }
  }
  return whole * 1000 + millis;
}

namespace {

// Takes the value of an option that needs one; an option in its place is
// refused, never taken as the value.
std::string_view optionValue(const std::vector<std::string>& args, size_t& i) {
  // Only a leading "--" is refused here; in "--settle -1" the "-1" is taken as the value and then
  // fails in parseSeconds.
  if (i + 1 >= args.size() || args[i + 1].starts_with("--")) throw UsageError{args[i] + " needs a value"};
  return args[++i];
}

// Seconds between low and high (in milliseconds).
int64_t secondsOption(const std::string& name, std::string_view value, int64_t low, const char* lowText) {
  constexpr int64_t kHigh = 3600 * 1000;
  std::optional<int64_t> ms = parseSeconds(value);
  // The limits are in milliseconds: "--poll 0.05" gives 50, below its low of 100, and is refused.
  // lowText must name the same limit as low, in seconds.
  if (!ms || *ms < low || *ms > kHigh)
    throw UsageError{name + " takes seconds from " + lowText + " to 3600, not \"" + std::string(value) + "\""};
  return *ms;
}

}  // namespace

WatchOptions parseWatchOptions(const std::vector<std::string>& args) {
  WatchOptions o;
  bool dirGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (isHelpOption(a)) {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--prepare") {
      o.prepare = true;
    } else if (a == "--install-task") {
      o.installTask = true;
    } else if (a == "--remove-task") {
      o.removeTask = true;
    } else if (a == "--settle") {
      o.settleMs = secondsOption(a, optionValue(args, i), 0, "0");
    } else if (a == "--poll") {
      o.pollMs = secondsOption(a, optionValue(args, i), 100, "0.1");
    } else if (a == "--check-timeout") {
      o.checkTimeoutMs = secondsOption(a, optionValue(args, i), 100, "0.1");
    } else if (a == "--allow-root") {
      o.allowRoot = true;
    } else if (a == "--state") {
      o.statePath = optionValue(args, i);
      // An empty path means the default place in WatchOptions, so an empty value would silently
      // pass for no option at all.
      if (o.statePath.empty()) throw UsageError{"--state needs a file name"};
    } else if (a == "--from") {
      std::string_view v = optionValue(args, i);
      int64_t n = 0;
      // Ten digits fit in 64 bits, so n can be compared with INT32_MAX below without having
      // wrapped.
      bool ok = !v.empty() && v.size() <= 10;
      for (char c : v) {
        // Once a character fails, ok stays false and nothing more is added, which also keeps an
        // overlong value from overflowing n.
        ok = ok && c >= '0' && c <= '9';
        if (ok) n = n * 10 + (c - '0');
      }
      // 0 is refused because from uses it for "not given".
      if (!ok || n < 1 || n > INT32_MAX)
        throw UsageError{"--from takes a user number from 1, not \"" + std::string(v) + "\""};
      o.from = int32_t(n);
    } else if (a.size() > 1 && a[0] == '-') {
      throw UsageError{"unknown option " + a};
    } else {
      // A lone "-" and an empty argument also end up here and are taken as the folder. The flag is
      // needed because boardDir starts as ".", which a caller may also give.
      if (dirGiven) throw UsageError{"one board folder only"};
      o.boardDir = a;
      dirGiven = true;
    }
  }
  if (int(o.prepare) + int(o.installTask) + int(o.removeTask) > 1)
    throw UsageError{"one of --prepare, --install-task and --remove-task only"};
  // A task runs again at each logon, and --from sets the last handled user back to N - 1, so the
  // same accounts would be checked anew each time.
  if (o.installTask && o.from != 0) throw UsageError{"--from is for one run, not for a task"};
  return o;
}

}  // namespace twin
