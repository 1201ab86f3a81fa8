// Holding back the signals that ask a run to stop (SIGTERM, SIGINT,
// SIGHUP) over a section that must not be cut short, such as a mail post.
#pragma once

#include <signal.h>

#include <string>

namespace twin {

#ifdef _WIN32
// Windows has no signal mask: its console stop events are caught by a handler.
using SignalMask = unsigned long;
#else
using SignalMask = sigset_t;
#endif

// The system's name of a signal ("Terminated").
std::string signalText(int sig);

struct StopSignalHold {
  SignalMask blocked{};  // the stop signals that would end the run (default action)
  SignalMask before{};   // the signal mask to go back to
  bool held = false;
  // Leaving the scope without releaseStopSignals (an exception) releases
  // too; a stop signal that arrived meanwhile is then dropped, since the
  // run is ending anyway.
  ~StopSignalHold();
};

// Blocks those stop signals whose action is the default one (ending the
// process) until releaseStopSignals; an ignored signal stays ignored.
void holdStopSignals(StopSignalHold& hold);

// Unblocks them; returns the stop signal that arrived while they were held
// (caught, so that it does not end the process), or 0.
int releaseStopSignals(StopSignalHold& hold);

}  // namespace twin
