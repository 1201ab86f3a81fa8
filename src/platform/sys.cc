// Setting up the platform of a real run.
#include "platform/sys.h"

namespace twin {

// Makes the console for standard output and loads the fault plan.
Sys makeSys() {
  Sys sys{makeConsole(detectOutputMode(1), 1), FileSystem{}};
  loadFaultPlanFromEnv(sys.fs);
  return sys;
}

}  // namespace twin
