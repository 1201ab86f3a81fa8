#include "platform/signals.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace twin {

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The one value a signal handler may leave behind: which stop signal
// arrived while a hold was being released.
volatile std::sig_atomic_t noted = 0;

extern "C" void noteStopSignal(int sig) {
  if (noted == 0) noted = sig;
}

}  // namespace

void holdStopSignals(StopSignalHold& hold) {
  sigemptyset(&hold.blocked);
  for (int sig : kStopSignals) {
    struct sigaction now{};
    if (sigaction(sig, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_DFL)
      sigaddset(&hold.blocked, sig);
  }
  hold.held = sigprocmask(SIG_BLOCK, &hold.blocked, &hold.before) == 0;
}

// A pending stop signal must not end the process when it is unblocked, and
// one that arrives at that moment must not slip through: the signals are
// caught from just before the mask goes back until just after.
int releaseStopSignals(StopSignalHold& hold) {
  if (!hold.held) return 0;
  hold.held = false;
  noted = 0;
  struct sigaction note{};
  note.sa_handler = noteStopSignal;
  sigemptyset(&note.sa_mask);
  struct sigaction old[3]{};
  for (int i = 0; i < 3; ++i)
    if (sigismember(&hold.blocked, kStopSignals[i])) sigaction(kStopSignals[i], &note, &old[i]);
  sigprocmask(SIG_SETMASK, &hold.before, nullptr);
  for (int i = 0; i < 3; ++i)
    if (sigismember(&hold.blocked, kStopSignals[i])) sigaction(kStopSignals[i], &old[i], nullptr);
  return noted;
}

// The system's text for a signal.
std::string signalText(int sig) { return strsignal(sig); }

StopSignalHold::~StopSignalHold() { releaseStopSignals(*this); }

StopSignalQueue queueStopSignals() {
  StopSignalQueue s;
  ::signal(SIGPIPE, SIG_IGN);
  sigset_t stops;
  sigemptyset(&stops);
  for (int sig : kStopSignals) sigaddset(&stops, sig);
  sigprocmask(SIG_BLOCK, &stops, &s.previousMask);
  s.fd = ::signalfd(-1, &stops, SFD_NONBLOCK | SFD_CLOEXEC);
  return s;
}

// Takes one pending signal from the descriptor, if any.
static void readSignal(StopSignalQueue& s) {
  signalfd_siginfo info{};
  while (s.fd >= 0 && ::read(s.fd, &info, sizeof info) == ssize_t(sizeof info))
    if (s.received == 0) s.received = int(info.ssi_signo);
}

bool stopRequested(StopSignalQueue& s) {
  readSignal(s);
  return s.received != 0;
}

}  // namespace twin
