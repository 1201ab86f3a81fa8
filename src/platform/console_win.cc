// The console's ties to a Windows console: is standard output one, can it
// take virtual-terminal sequences, and is standard error the same console.
#include <windows.h>
#include <io.h>

#include <cstdlib>
#include <cstring>

#include "platform/console.h"

namespace twin {

namespace {

// The console handle behind a descriptor, or nullptr when it is no console.
HANDLE consoleOf(int fd) {
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode = 0;
  if (h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) return nullptr;
  return h;
}

}  // namespace

// Asks the system whether fd is a console.
bool isTerminal(int fd) { return consoleOf(fd) != nullptr; }

// A console that takes virtual-terminal sequences (switched on here) and
// UTF-8 shows the screen live; one that cannot, a console smaller than the
// screen, or redirected output gets the plain dump.
OutputMode detectOutputMode(int fd) {
  HANDLE h = consoleOf(fd);
  if (!h) return OutputMode::Plain;
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::strcmp(term, "dumb") == 0) return OutputMode::Plain;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(h, &info)) {
    int cols = info.srWindow.Right - info.srWindow.Left + 1;
    int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    if (cols > 0 && rows > 0 && (cols < kScreenCols || rows < kScreenRows)) return OutputMode::Plain;
  }
  DWORD mode = 0;
  GetConsoleMode(h, &mode);
  if (!SetConsoleMode(h, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING))
    return OutputMode::Plain;
  if (!SetConsoleOutputCP(CP_UTF8)) {
    SetConsoleMode(h, mode);
    return OutputMode::Plain;
  }
  const char* noColour = std::getenv("NO_COLOR");
  if (noColour != nullptr && noColour[0] != '\0') return OutputMode::AnsiNoColour;
  return OutputMode::Ansi;
}

// Writes the line to standard error, unless standard error is the console
// that shows the screen.
void writeErrorLine(const Console& con, std::string_view line) {
  if (con.term.mode != OutputMode::Plain && consoleOf(con.term.fd) && consoleOf(2)) return;
  while (!line.empty()) {
    int n = _write(2, line.data(), unsigned(line.size()));
    if (n <= 0) return;  // nowhere left to report to
    line.remove_prefix(size_t(n));
  }
}

}  // namespace twin
