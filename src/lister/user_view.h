// The lister's view of USERFILE.DAT: the candidate groups of all accounts
// and a block of records read ahead for the walk.
//
// The host may change the file while the lister runs.  The lister looks at
// it again (checkUserView) at least every kViewCheckInterval: it finds and
// opens the file anew, and rebuilds the groups when it is another file, or
// its size or modification time changed, or the previous build could not
// rule out a change within the same tick of the file's clock.  Every look
// drops the records read ahead, so a record served for an account's turn is
// never older than the last look.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "config/checker_config.h"
#include "host/host_paths.h"
#include "host/user_file.h"
#include "platform/files.h"
#include "platform/sys.h"
#include "scan/dupe_index.h"

namespace twin {

constexpr std::chrono::milliseconds kViewCheckInterval{100};

// A build is trusted to have seen every change only when the file was last
// modified at least this long before it; coarse file-system clocks (2 s on
// FAT) could otherwise hide a later change behind an equal time.
constexpr int64_t kRacyWindowNs = 2'000'000'000;

struct UserView {
  std::string path;
  File file;
  FileStamp stamp;
  bool racy = false;     // look again even when the stamp is unchanged
  int32_t count = 0;     // whole records at the last build
  bool partial = false;  // a part of a record after them
  DupeGroups groups;
  std::vector<UserRecord> block;  // records blockFirst .. blockFirst + blockCount - 1
  int32_t blockFirst = 0;
  int32_t blockCount = 0;
  std::chrono::steady_clock::time_point checkedAt{};
  int rebuilds = 0;  // builds after the first
};

// The file clock's "now" for the racy test: nanoseconds since the epoch.
int64_t wallClockNs();

// Finds and opens USERFILE.DAT and builds the view.
void openUserView(Sys& sys, const HostPaths& paths, const CheckerConfig& config, UserView& view,
                  int64_t nowNs);

// Looks at the file again and rebuilds the view when it changed; drops the
// records read ahead.  True when it rebuilt.
bool checkUserView(Sys& sys, const HostPaths& paths, const CheckerConfig& config, UserView& view,
                   int64_t nowNs);

// Record n for the walk, from the block read ahead (read anew when n is not
// in it); nullptr when the file holds no whole record n.  The pointer holds
// until the next call or check.
const UserRecord* walkRecord(Sys& sys, UserView& view, int32_t n);

// Reads record n as it is now into rec; false when the file holds no whole
// record n.
bool readRecord(Sys& sys, UserView& view, int32_t n, UserRecord& rec);

void closeUserView(Sys& sys, UserView& view);

}  // namespace twin
