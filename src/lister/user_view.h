// The lister's view of USERFILE.DAT: the candidate groups of all accounts,
// the compared fields of every account that has a group, and what each
// account's panel writes cover, all gathered in one read of the file.  It
// reads through the file layer alone: a host file it cannot find is a
// HostFailure for the program to show.
//
// The host may change the file while the lister runs.  The lister looks at
// it again (checkUserView) at least every kViewCheckInterval: it finds and
// opens the file anew, and rebuilds the view when it is another file, or
// its size or modification time changed.  A build made while the file's
// time lay within kRacyWindowNs could miss a later change behind an equal
// time: such a view is rebuilt once more, as soon as the time has aged.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "config/board_settings.h"
#include "host/host_paths.h"
#include "host/user_file.h"
#include "lister/panel_metrics.h"
#include "platform/files.h"
#include "scan/dupe_index.h"
#include "scan/dupe_scan.h"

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
  int threads = 1;       // for the build
  uint64_t recordsPerPart = 65536;  // at least, for each thread of the build
  bool racy = false;     // rebuild once the stamp has aged, even when unchanged
  int32_t count = 0;     // whole records at the last build
  bool partial = false;  // a part of a record after them
  DupeGroups groups;
  std::vector<PanelMetrics> metrics;    // account n at n - 1
  std::vector<int32_t> visits;          // the accounts that have a group, ascending
  std::vector<uint32_t> visitEntries;   // visit i's groups: groups.byAccount[visitEntries[i] ..
                                        // visitEntries[i + 1])
  std::vector<uint32_t> memberVisit;    // the visit of each of groups.members
  std::vector<uint32_t> visitBound;     // per visit, the other members of its groups (at most 2^32 - 1)
  std::vector<CompactAccount> fields;   // per visit, read after the grouping
  std::chrono::steady_clock::time_point checkedAt{};
  int rebuilds = 0;  // builds after the first: what was taken from an earlier one is stale
};

// The file clock's "now" for the racy test: nanoseconds since the epoch.
int64_t wallClockNs();

// Finds and opens USERFILE.DAT and builds the view.
void openUserView(FileSystem& fs, const HostPaths& paths, const BoardSettings& config, UserView& view,
                  int64_t nowNs);

// Looks at the file again and rebuilds the view when it changed.  True
// when it rebuilt.
bool checkUserView(FileSystem& fs, const HostPaths& paths, const BoardSettings& config, UserView& view,
                   int64_t nowNs);

// The index of the first visit at or after account n (visits.size() when
// there is none).
size_t firstVisitFrom(const UserView& view, int32_t n);

// The candidates of visit i, as visit indices, ascending and without
// repeats: the other members of its groups that can be duplicates.
void candidateVisits(const UserView& view, size_t i, std::vector<uint32_t>& out);

// The most candidates visit i can have: the other members of its groups.
size_t candidateBound(const UserView& view, size_t i);

// Reads record n as it is now into rec; false when the file holds no whole
// record n.
bool readRecord(FileSystem& fs, UserView& view, int32_t n, UserRecord& rec);

void closeUserView(FileSystem& fs, UserView& view);

}  // namespace twin
