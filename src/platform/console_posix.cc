// The console's ties to a POSIX terminal: is it one, how big, and is
// standard error the same terminal.
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"

namespace twin {

// Asks the system whether fd is a terminal.
bool isTerminal(int fd) { return ::isatty(fd) == 1; }

// Picks the output mode from standard output, TERM and NO_COLOR.  A
// terminal that reports fewer than 80 columns or 25 rows cannot show the
// screen: it gets the plain dump.
OutputMode detectOutputMode(int fd) {
  if (!isTerminal(fd)) return OutputMode::Plain;
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::strcmp(term, "dumb") == 0) return OutputMode::Plain;
  struct winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0 &&
      (size.ws_col < kScreenCols || size.ws_row < kScreenRows))
    return OutputMode::Plain;
  const char* noColour = std::getenv("NO_COLOR");
  if (noColour != nullptr && noColour[0] != '\0') return OutputMode::AnsiNoColour;
  return OutputMode::Ansi;
}

// Writes the line to standard error, unless standard error is the very
// terminal that shows the screen.
void writeErrorLine(const Console& con, std::string_view line) {
  if (con.term.mode != OutputMode::Plain) {
    struct stat out{}, err{};
    if (::fstat(con.term.fd, &out) == 0 && ::fstat(2, &err) == 0 && S_ISCHR(out.st_mode) &&
        S_ISCHR(err.st_mode) && out.st_rdev == err.st_rdev)
      return;
  }
  while (!line.empty()) {
    ssize_t n = ::write(2, line.data(), line.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere left to report to
    line.remove_prefix(size_t(n));
  }
}

}  // namespace twin
