// The frame of both programs' main: run the body, turn a fatal stop or a
// failed file operation into the exit code, show the final screen.
#pragma once

#include <new>
#include <string>
#include <string_view>

#include "kit/fatal_display.h"
#include "platform/sys.h"

namespace twin {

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

}  // namespace twin
