/*
 * Blocks the stop signals over a section; on release, those that became pending are consumed
 * before the old mask returns, so they are reported to the caller instead of delivered.
 */
#include "platform/signals.h"

#include <ctime>

namespace twin {

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

sigset_t stopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kStopSignals) sigaddset(&set, sig);
  return set;
}

// Takes every pending stop signal that the hold blocked; returns the first.
int takePending(const StopSignalHold& hold) {
  sigset_t pending;
  if (sigpending(&pending) != 0) return 0;
  int first = 0;
  for (int sig : kStopSignals) {
    // A signal already blocked before the hold stays pending for whoever blocked it.
    if (!sigismember(&pending, sig) || sigismember(&hold.before, sig)) continue;
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    // A zero timeout makes sigtimedwait poll instead of wait.
    timespec now{0, 0};
    if (sigtimedwait(&one, nullptr, &now) == sig && first == 0) first = sig;
  }
  return first;
}

}  // namespace

void holdStopSignals(StopSignalHold& hold) {
  sigset_t set = stopSet();
  hold.held = sigprocmask(SIG_BLOCK, &set, &hold.before) == 0;
}

int releaseStopSignals(StopSignalHold& hold) {
  if (!hold.held) return 0;
  int sig = takePending(hold);
  sigprocmask(SIG_SETMASK, &hold.before, nullptr);
  // Makes the destructor's later call return at once after an explicit release.
  hold.held = false;
  return sig;
}

StopSignalHold::~StopSignalHold() { releaseStopSignals(*this); }

}  // namespace twin
