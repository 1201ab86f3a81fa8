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

// Takes --dry-run off the front of the arguments; true when it was there.
inline bool takeDryRunOption(std::vector<std::string>& args) {
  if (args.empty() || args[0] != "--dry-run") return false;
  args.erase(args.begin());
  return true;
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
  } catch (const IoError& e) {
    showIoError(sys.con, e);
    line = errorLine({}, ioErrorText(e));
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

// The spellings of --help every program takes: -h, -? and the DOS /?.
inline bool isHelpOption(std::string_view a) { return a == "--help" || a == "-h" || a == "-?" || a == "/?"; }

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
