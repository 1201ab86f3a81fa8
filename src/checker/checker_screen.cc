#include "checker/checker_screen.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "kit/colour_codes.h"
#include "kit/colour_console.h"
#include "kit/text.h"

namespace twin {

namespace {

const std::string kRule71(71, '\xc4');

// The figure in 3 columns, "%", and four backspaces back to the start of
// the field.
std::string progressFigure(int32_t figure) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%3d%%\b\b\b\b", int(figure));
  return buf;
}

}  // namespace

// Clears the screen and draws the banner and the frame of the status area.
void showCheckerBanner(Console& con) {
  clearScreen(con);
  writeCodedLine(con, kLightBlue + "    " + kRule71);
  writeCodedLine(con, "     " + kWhite + kCheckerTitle + " - Duplicate Account Checker");
  writeCodedLine(con, kLightBlue + "    " + kRule71);
  writeCodedLine(con, kLightGray + "     Guards the board against duplicate user accounts.");
  drawFrame(con, 6, 11);
  writeCodedAt(con, 7, 3, bullet("Processed SysPaths.Cfg"));
}

// Shows the loaded account; the password only as the mask.
void showLoadedUser(Console& con, int32_t userNumber, const UserRecord& user) {
  writeCodedAt(con, 9, 3, bullet("User #" + intToText(userNumber) + " Loaded"));
  writeCodedAt(con, 7, 32, fieldLabel("Handle", 8) + handleValue(user));
  writeCodedAt(con, 8, 32, fieldLabel("Real Name", 5) + realNameValue(user));
  writeCodedAt(con, 9, 32,
               bounded(fieldLabel("Phone Numbers", 1) + voicePhoneValue(user) + " " + kYellow + "/" +
                       kLightMagenta + " " + dataPhoneValue(user)));
  writeCodedAt(con, 10, 32, fieldLabel("Password", 6) + std::string(kPasswordMask));
}

// Writes the closing credit at row 17, column 4.
void showClosingLine(Console& con) {
  moveCursor(con, 17, 4);
  writeCodedLine(con, kLightBlue + kCheckerTitle + " " + kLightGray + "- " + kWhite + "Duplicate check complete.");
}

// Rounds p * 100 / n half to even; an empty file counts as done.
int32_t roundedPercent(int32_t p, int32_t n) {
  if (n <= 0) return 100;
  int64_t num = int64_t(p) * 100;
  int64_t q = num / n;
  int64_t twiceRest = (num % n) * 2;
  if (twiceRest > n || (twiceRest == n && q % 2 != 0)) ++q;
  return int32_t(std::min<int64_t>(q, INT32_MAX));
}

// The first record after p whose figure differs from p's: the figure only
// grows with p, so it is found by halving the rest of the file.  Past the
// records counted at the start (a file that grew) every record is next.
int32_t nextFigureAt(int32_t p, int32_t n) {
  if (p >= n) return p + 1;
  const int32_t figure = roundedPercent(p, n);
  if (roundedPercent(n, n) == figure) return n + 1;
  int32_t lo = p + 1, hi = n;  // the answer lies in [lo, hi]
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (roundedPercent(mid, n) != figure) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

// The label at row 12, column 3 once the file is measured; the figure at
// the cursor when it changes (the same figure again would leave the screen
// as it is, so the records between two figures are not reported); the
// count at column 32, then the figure's colour again.
ScanProgress scanProgressOn(ScanScreen& screen) {
  ScanProgress progress;
  progress.started = [&screen](int32_t) {
    moveCursor(screen.con, 12, 3);
    writeCoded(screen.con, progressLabel());
  };
  progress.reached = [&screen](int32_t p, int32_t n) {
    const int32_t figure = roundedPercent(p, n);
    if (figure != screen.shownFigure) {
      writeCoded(screen.con, progressFigure(figure));
      screen.shownFigure = figure;
    }
    return nextFigureAt(p, n);
  };
  progress.matched = [&screen](int32_t found) {
    writeCodedAt(screen.con, 12, 32, dupesFoundLabel() + intToText(found));
    writeCoded(screen.con, std::string(kLightMagenta));
  };
  return progress;
}

}  // namespace twin
