// The lister's run: every active account against every other one; the walk
// makes an entry for each account that has duplicates, and the report
// (TWINROLL.TXT) and RESTRICT.CBV consume the entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/board_settings.h"
#include "host/host_paths.h"
#include "host/user_file.h"
#include "lister/list_entry.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/sys.h"

namespace twin {

// The run-wide values of the lister, owned by runLister.
struct ListerRun {
  Sys& sys;
  LocalTime today{};
  HostPaths paths{};
  BoardSettings config{};
  int32_t userNumber = 0;  // the current account
  int32_t userCount = 0;   // the accounts the file held at the last look
  UserRecord current{};
  std::vector<ListedDupe> dupes{};  // the current account's, in ascending order
};

// Starts a run with the lister's start-up values: the four switches on and
// no restricted-phone updates until RESTRICT= asks for them.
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

// The walk over USERFILE.DAT for a run whose paths and settings are read:
// the screen as the accounts are visited, and every account's entry, when
// it has duplicates, handed to sink.  Accounts appended during the walk
// are visited too.
void walkListEntries(ListerRun& run, const EntrySink& sink);

}  // namespace twin
