// The checker's and the lister's display for a host file that cannot serve
// the run.
#pragma once

#include "host/host_failure.h"
#include "platform/console.h"

namespace twin {

// A missing path record: three plain lines before the screen is cleared;
// any other failure: the fatal display.  Ends the run either way.
[[noreturn]] void stopForHostFailure(Console& con, const HostFailure& failure);

// Runs a host read or write; its HostFailure ends the run as above.
template <class Step>
auto orHostStop(Console& con, Step step) -> decltype(step()) {
  try {
    return step();
  } catch (const HostFailure& failure) {
    stopForHostFailure(con, failure);
  }
}

}  // namespace twin
