// Running another program as a child in a session of its own, waiting for
// its end with a time limit, and asking it to stop.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/signals.h"

namespace twin {

struct ChildOutcome {
  bool started = false;
  int startError = 0;  // errno of a failed start (fork, pipe or exec)
  int exitCode = -1;   // when it exited
  int signal = 0;      // when a signal ended it
  std::string errors;  // its standard error, at most 4096 bytes kept
};

// A child under way.
struct Child {
  pid_t pid = -1;
  int errFd = -1;  // its standard error, read while waiting
#ifdef _WIN32
  void* process = nullptr;  // its process handle
  void* job = nullptr;      // the job it and its own children run in
  void* errPipe = nullptr;  // the read end of its standard error
#endif
  ChildOutcome outcome;
  bool ended = false;
};

// Starts exe with args in dir.  The child runs in a session of its own (a
// hang-up or Ctrl-C at the watcher's terminal does not reach it), with the
// signal mask `mask` and standard input and output on /dev/null; when its
// parent dies it gets SIGTERM, which lets a program finish what it holds
// the stop signals over.  outcome.started is false when it could not start.
Child startChild(const std::string& exe, const std::vector<std::string>& args, const std::string& dir,
                 const SignalMask& mask);

enum class ChildWake { Ended, Timeout, Other };

// Waits until the child ends, timeoutMs pass or a stop comes to stops
// (when given: Other); keeps its standard error meanwhile.
ChildWake waitChild(Child& c, int64_t timeoutMs, const StopSignalQueue* stops);

// What a child may be asked: to stop (SIGTERM), to go on when it was
// stopped (SIGCONT), or to end at once (SIGKILL).
enum class ChildSignal { Stop, Continue, Kill };

// Sends the signal to the child's whole session (its process group).
void signalChild(const Child& c, ChildSignal sig);

// True while the child blocks SIGTERM: it is inside a section it must not
// be killed in (a mail post); false when that cannot be told.
bool childHoldsStopSignals(const Child& c);

// The folder of the running executable, empty when unknown.
std::string ownExecutableDir();

// True when path names an executable regular file.
bool isExecutableFile(const std::string& path);

}  // namespace twin
