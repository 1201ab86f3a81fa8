// Setting up the platform of a real run.
#include "platform/sys.h"

#include <csignal>

namespace twin {

// POSIX streams carry bytes as written already.
void binaryStandardStreams() {}

std::vector<std::string> programArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

// Makes the console for standard output and loads the fault plan.
Sys makeSys() {
  // A closed pipe on standard output must not kill a run that is writing
  // host files; the screen output is then simply lost.
  std::signal(SIGPIPE, SIG_IGN);
  Sys sys{.con = makeConsole(detectOutputMode(1), 1), .fs = FileSystem{}};
  loadFaultPlanFromEnv(sys.fs);
  return sys;
}

}  // namespace twin
