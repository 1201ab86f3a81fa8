// Setting up the platform of a real run on Windows.
#include <fcntl.h>
#include <io.h>

#include "platform/sys.h"

namespace twin {

// Standard output and error in binary mode: no LF becomes CR LF there.
void binaryStandardStreams() {
  _setmode(1, _O_BINARY);
  _setmode(2, _O_BINARY);
}

// Makes the console for standard output and loads the fault plan.  Standard
// output and error carry bytes as written.
Sys makeSys() {
  binaryStandardStreams();
  Sys sys{.con = makeConsole(detectOutputMode(1), 1), .fs = FileSystem{}};
  loadFaultPlanFromEnv(sys.fs);
  return sys;
}

}  // namespace twin
