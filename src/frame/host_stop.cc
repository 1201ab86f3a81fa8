/*
 * Ends the run over an unusable host file, choosing between plain lines and the fatal display.
 */
#include "frame/host_stop.h"

#include <string_view>

#include "kit/fatal_display.h"

namespace twin {

void stopForHostFailure(Console& con, const HostFailure& failure) {
  // Relies on fatalError not returning; otherwise other failures would also print the lines below.
  if (failure.kind != HostFailure::Kind::NoPathRecord) fatalError(con, failure.message, failure.note);
  for (std::string_view line :
       {std::string_view("SYSPATHS.CFG not found!"),
        std::string_view("This program must be run from your \\VBBS directory, or your "),
        std::string_view("\\VBBS directory must be in your Path.")}) {
    for (char c : line) putChar(con, uint8_t(c));
    endLine(con);
  }
  endRun(failure.message);
}

}  // namespace twin
