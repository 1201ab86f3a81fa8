// The frame of both programs' main: run the body, turn a fatal stop or a
// failed file operation into the exit code, show the final screen.
#pragma once

#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/fatal_display.h"
#include "kit/version.h"
#include "platform/sys.h"

namespace twin {

// The spellings of --help every program takes: -h, -? and the DOS /?.
inline bool isHelpOption(std::string_view a) { return a == "--help" || a == "-h" || a == "-?" || a == "/?"; }

// Whether an argument has an option's look: "--" and anything, "-" or "/"
// and a letter (the DOS habit), or a spelling of --help.  A signed number
// ("-5", "-$FFFFFFF8", "+7", a lone "-") has not.
inline bool looksLikeOption(std::string_view a) {
  if (isHelpOption(a)) return true;
  if (a.size() < 2) return false;
  if (a[0] == '-' && a[1] == '-') return true;
  bool letter = (a[1] >= 'A' && a[1] <= 'Z') || (a[1] >= 'a' && a[1] <= 'z');
  return (a[0] == '-' || a[0] == '/') && letter;
}

// A run's command line once its options are taken: the other arguments,
// whether it is a dry run, and the first argument refused (none: empty).
struct RunArguments {
  std::vector<std::string> args;
  bool dryRun = false;
  std::string refused;
};

// Takes --dry-run from the first argument, or with afterFirst from the
// second (just after the user number); any other argument with an
// option's look is refused, so that a mistyped or misplaced option never
// becomes a real run.
inline RunArguments readRunArguments(std::vector<std::string> args, bool afterFirst) {
  RunArguments r;
  size_t at = !args.empty() && args[0] == "--dry-run"                  ? 0
              : afterFirst && args.size() > 1 && args[1] == "--dry-run" ? 1
                                                                        : args.size();
  if (at < args.size()) {
    args.erase(args.begin() + long(at));
    r.dryRun = true;
  }
  for (const std::string& a : args) {
    if (looksLikeOption(a)) {
      r.refused = a;
      break;
    }
  }
  r.args = std::move(args);
  return r;
}

// Refuses a command line: the argument and the usage on standard error,
// before any file is opened; returns the exit code 2.
inline int refuseArguments(std::string_view program, std::string_view usage, const RunArguments& r) {
  bool known = r.refused == "--dry-run" || r.refused == "--version" || isHelpOption(r.refused);
  std::string line = errorLine(program, (known ? "option out of place: " : "unknown option: ") + r.refused);
  std::fputs(line.c_str(), stderr);
  std::fwrite(usage.data(), 1, usage.size(), stderr);
  return 2;
}

// An orderly stop writes "program: message" to standard error, a failed
// file operation its report alone; neither when standard error is the
// terminal that shows the screen, which has the message at row 12.
template <typename Body>
int guardedMain(Sys& sys, std::string_view program, Body&& body) {
  int code = 0;
  std::string line;
  try {
    body();
  } catch (const RunStop& stop) {
    code = stop.exitCode;
    if (!stop.message.empty()) line = errorLine(program, stop.message);
    if (!stop.note.empty()) line += errorLine(program, stop.note);
  } catch (const IoError& e) {
    showIoError(sys.con, e);
    line = errorLine({}, ioErrorText(e));
    if (!e.note.empty()) line += errorLine({}, e.note);
    code = 1;
  } catch (const std::bad_alloc&) {
    IoError e{"allocating memory for", "the match list", 12};
    showIoError(sys.con, e);
    line = errorLine({}, ioErrorText(e));
    code = 1;
  }
  finishConsole(sys.con);
  if (!line.empty()) writeErrorLine(sys.con, line);
  // A screen that could not be written is reported once the work is done.
  if (int err = sys.con.term.writeError; err != 0) {
    writeErrorLine(sys.con, errorLine({}, ioErrorText(IoError{"writing", "standard output", err})));
    if (code == 0) code = 1;
  }
  return code;
}

// The one-argument options every program takes: --help (also -h, -? and
// the DOS /?) prints the usage, --version the version, to standard output,
// before anything is opened.  Returns the exit code, or nothing when the
// command line is a run's.
inline std::optional<int> answerInfoOption(const std::vector<std::string>& args, std::string_view program,
                                           std::string_view usage) {
  if (args.size() != 1) return std::nullopt;
  const std::string& a = args[0];
  std::string text;
  if (isHelpOption(a)) text = std::string(usage);
  else if (a == "--version") text = std::string(program) + " " + kVersion + "\n";
  else return std::nullopt;
  if (int err = writeStandardOutput(text, true)) {
    std::fprintf(stderr, "%s\n", ioErrorText(IoError{"writing", "standard output", err}).c_str());
    return 1;
  }
  return 0;
}

}  // namespace twin
