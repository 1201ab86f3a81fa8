// Setting up the platform of a real run on Windows.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/sys.h"

namespace twin {

// Standard output and error in binary mode: no LF becomes CR LF there.  A
// console they go to shows UTF-8, which is what the programs write; the C
// runtime leaves a console's standard output unbuffered and would hand it
// over a byte at a time, cutting every character of several bytes.
void binaryStandardStreams() {
  _setmode(1, _O_BINARY);
  _setmode(2, _O_BINARY);
  if (!isTerminal(1) && !isTerminal(2)) return;
  SetConsoleOutputCP(CP_UTF8);
  if (isTerminal(1)) std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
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
