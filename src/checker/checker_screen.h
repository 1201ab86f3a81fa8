// The checker's screen: banner, status lines and the account display.
#pragma once

#include <cstdint>

#include "frame/checker_identity.h"
#include "host/user_file.h"
#include "platform/console.h"
#include "scan/dupe_scan.h"

namespace twin {

void showCheckerBanner(Console& con);
void showLoadedUser(Console& con, int32_t userNumber, const UserRecord& user);
void showClosingLine(Console& con);

// The scan's progress figure: p * 100 / n rounded to the nearest whole
// number, an exact half to the even neighbour.
int32_t roundedPercent(int32_t p, int32_t n);

// The scan's progress on row 12: "Total Processed" with the figure, and the
// "Duplicates Found" count; the figure is written only when it changes.
struct ScanScreen {
  Console& con;
  int32_t shownFigure = -1;
};

// The callbacks that draw the scan's progress on the screen.
ScanProgress scanProgressOn(ScanScreen& screen);

}  // namespace twin
