// The frame of both programs' main: run the body, turn a fatal stop or a
// failed file operation into the exit code, show the final screen.
#pragma once

#include <new>

#include "kit/fatal_display.h"
#include "platform/sys.h"

namespace twin {

template <typename Body>
int guardedMain(Sys& sys, Body&& body) {
  int code = 0;
  try {
    body();
  } catch (const RunStop& stop) {
    code = stop.exitCode;
  } catch (const IoError& e) {
    showIoError(sys.con, e);
    code = 1;
  } catch (const std::bad_alloc&) {
    showIoError(sys.con, IoError{"allocating memory for", "the match list", 12});
    code = 1;
  }
  finishConsole(sys.con);
  // A screen that could not be written is reported once the work is done.
  if (int err = sys.con.term.writeError; err != 0) {
    writeErrorLine(ioErrorText(IoError{"writing", "standard output", err}));
    if (code == 0) code = 1;
  }
  return code;
}

}  // namespace twin
