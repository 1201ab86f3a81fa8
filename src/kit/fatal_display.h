// The two fatal displays and the input/output error report.  A fatal stop
// throws RunStop, which the program's main turns into its exit code.
#pragma once

#include <string_view>

#include "platform/console.h"
#include "platform/files.h"

namespace twin {

struct RunStop {
  int exitCode = 0;
};

[[noreturn]] void fatalError(Console& con, std::string_view message);
[[noreturn]] void numericFormatError(Console& con, std::string_view text, int position);
// Ends the run with exit code 0 without a message (the plain SYSPATHS.CFG lines).
[[noreturn]] void endRun();

// Shows the report of a failed file operation at row 12 in the style of the
// fatal display and writes it as one line to standard error.
void showIoError(Console& con, const IoError& e);

// Writes one line of text to standard error, made safe for a terminal:
// printable ASCII and whole UTF-8 characters go out, every other byte as "?".
void writeErrorLine(std::string_view text);

}  // namespace twin
