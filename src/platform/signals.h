// The signals that ask a run to stop (SIGTERM, SIGINT, SIGHUP): held back
// over one section that must not be cut short (a mail post), or queued for
// a whole run that waits on them between its steps (the watcher).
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

// The stop signals of a whole run, blocked for good and read from a
// descriptor, so that a stop is noticed between steps and never cuts one
// short.
struct StopSignalQueue {
  int fd = -1;
  SignalMask previousMask{};  // the mask before blocking, restored in children
  int received = 0;           // the first stop signal read, 0 while none came
#ifdef _WIN32
  void* wakeEvent = nullptr;  // an event set when a stop comes (fd stays -1)
#endif
};

// Blocks the stop signals for the rest of the run and opens their
// descriptor; also ignores SIGPIPE, so a closed log pipe is a failed write,
// not a death.
StopSignalQueue queueStopSignals();

// Reads a pending stop signal without waiting; true once one has come.
bool stopRequested(StopSignalQueue& s);

}  // namespace twin
