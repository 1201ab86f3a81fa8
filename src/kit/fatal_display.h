// The two fatal displays and the input/output error report.  A fatal stop
// throws RunStop, which the program's main turns into its exit code.
#pragma once

#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/files.h"

namespace twin {

// How a run ended early: its exit code and the message for standard error
// (as shown, colour codes and all; empty: no line).
struct RunStop {
  int exitCode = 0;
  std::string message;
  std::string note = {};  // a second line (below the message and on standard error); empty: none
};

// The stops the two displays below throw, made without showing anything:
// for a caller that reports the stop in words of its own.
RunStop fatalStop(std::string_view message, std::string_view note = {});
RunStop numericFormatStop(std::string_view text, int position);

// The orderly stops: the message at row 12 (and a note below it), exit
// code 2.
[[noreturn]] void fatalError(Console& con, std::string_view message, std::string_view note = {});
[[noreturn]] void numericFormatError(Console& con, std::string_view text, int position);
// The fatal display for an account there is nothing to check on: exit
// code 0 and no line on standard error.
[[noreturn]] void nothingToCheck(Console& con, std::string_view message);
// Ends the run as an orderly stop whose message is already on the screen
// (the plain SYSPATHS.CFG lines).
[[noreturn]] void endRun(std::string_view message);
// Ends the run that a stop signal asked to end once its post was complete:
// the message at row 12 and on standard error, exit code 128 + the
// signal's number.
[[noreturn]] void stopBySignal(Console& con, int sig);

// Shows the report of a failed file operation at row 12 in the style of the
// fatal display, and its note below it.
void showIoError(Console& con, const IoError& e);

// The line for standard error: with a program name, "name: " first; the
// message without its colour codes; bytes a terminal could take for
// controls as "?"; a line end.
std::string errorLine(std::string_view program, std::string_view message);

}  // namespace twin
