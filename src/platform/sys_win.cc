// Setting up the platform of a real run on Windows.
#include <windows.h>
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/sys.h"
#include "platform/win_system.h"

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

// The arguments of the command line as the system keeps it (UTF-16), so
// that a folder named in any script reaches the program whole.
std::vector<std::string> programArguments(int argc, char** argv) {
  int n = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
  if (!wide) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> out;
  for (int i = 1; i < n; ++i) out.push_back(narrowText(wide[i]));
  LocalFree(wide);
  return out;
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
