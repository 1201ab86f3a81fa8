// The lister's run: every active account against every other one, with the
// accounts that have duplicates written to TWINROLL.TXT.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/checker_config.h"
#include "host/host_paths.h"
#include "host/user_file.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/sys.h"
#include "scan/match_list.h"

namespace twin {

// Lines gathered: the first `used` bytes of bytes, which is kept a little
// larger than what gathers, so that lines are formatted where they lie.
struct LineBlock {
  std::string bytes;
  size_t used = 0;
};

// TWINROLL.TXT, open and locked for the run, and the lines not yet written.
struct ListReport {
  std::string path;
  File file;
  LineBlock pending;
};

// A confirmed duplicate of the current account: the index of its visit in
// the view (its number and fields are there) and the reasons found.
struct ListedDupe {
  uint32_t visit = 0;
  ReasonMask reasons = 0;
};

// The run-wide values of the lister, owned by runLister.
struct ListerRun {
  Sys& sys;
  LocalTime today{};
  HostPaths paths{};
  CheckerConfig config{};
  ListReport report{};
  int32_t userNumber = 0;  // the current account
  int32_t userCount = 0;   // the accounts the file held at the last look
  UserRecord current{};
  std::vector<ListedDupe> dupes{};  // the current account's, in ascending order
};

// Starts a run with the lister's start-up values: the four switches on, no
// restricted-phone updates until RESTRICT= asks for them, counters 0.
ListerRun makeListerRun(Sys& sys);

// The whole run, from the path record to the closing credit: every
// account's candidates come from an index of the whole file, and each is
// confirmed with the scan's own comparison, so that the report, the
// restricted-phone file and the screen are those of a scan of the whole
// file for every account, in time linear in the accounts plus the report.
void runLister(Sys& sys);

// Clears the screen and draws the banner and the frame of both panels.
void showListerBanner(Console& con);

// The closing credit.
void showListerClosing(Console& con);

// Shows the current account in the right panel and resets its counter.
void showListerAccount(Console& con, int32_t userNumber, const UserRecord& user);

}  // namespace twin
