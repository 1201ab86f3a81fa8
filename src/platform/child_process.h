// Running another program to its end, as a child in its own process group.
#pragma once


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

// Runs exe with args in dir and waits for its end.  The child runs in a
// process group of its own (a Ctrl-C at the terminal does not cut it
// short), with the signal mask `mask`, standard input and output on
// /dev/null, and dies with its parent.
ChildOutcome runChild(const std::string& exe, const std::vector<std::string>& args, const std::string& dir,
                      const SignalMask& mask);

// The folder of the running executable, empty when unknown.
std::string ownExecutableDir();

// True when path names an executable regular file.
bool isExecutableFile(const std::string& path);

}  // namespace twin
