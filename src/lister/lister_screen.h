// The lister's per-account screen writes, and a batch that holds them back
// so that a walk over many accounts writes little more than the last ones.
//
// Every write of an account starts at a fixed place and covers the cells
// that follow it (wrapping into the next row).  A write is superseded when
// a later write at the same place covers at least as many cells: nothing
// of it can survive.  The batch keeps, for each place, only the writes not
// yet superseded, and applies them in their original order when flushed,
// which leaves the screen exactly as writing everything would.  A write
// whose host text holds a control or colour byte covers cells that cannot
// be counted ahead; it is applied at once, after everything held back.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "host/user_file.h"
#include "lister/panel_metrics.h"
#include "platform/console.h"

namespace twin {

// The lister's title and version, in its banner, closing line and report.
inline constexpr char kListerTitle[] = "TwinRoll v1.01";

// One account as the panel shows it.
struct AccountPanel {
  int32_t userNumber = 0;
  int32_t userCount = 0;  // for the progress figure
  int32_t dupeCount = 0;  // for the "Duplicates Found" line
  bool active = false;    // "Scanning for Dupe Accts." rather than "Inactive Account Skipped"
  std::array<uint8_t, 40> handle{};
  std::array<uint8_t, 40> realName{};
  std::array<uint8_t, 12> voicePhone{};
  std::array<uint8_t, 12> dataPhone{};
};

// The panel fields of a record.
void setPanelFields(AccountPanel& panel, const UserRecord& rec);

// The writes of one account, in the order the lister makes them.
enum class PanelWrite : uint8_t {
  Number,      // row 8, column 3: "Scanning User #n"
  Handle,      // row 6, column 32
  Name,        // row 7, column 32
  Phones,      // row 8, column 32
  Password,    // row 9, column 32: the mask
  NoDupesYet,  // row 11, column 32: the count at 0
  Rule,        // row 12, column 3
  Status,      // row 9, column 3
  Progress,    // row 11, column 3: the scan's figure; leaves the cursor there
  DupesFound,  // row 11, column 32: the count the scan reached
};

// The walk's progress at row 11, column 3 ("Total Processed" and the
// figure); the cursor stays at the figure.
void showListerProgress(Console& con, int32_t userNumber, int32_t userCount);

// The "Duplicates Found" count at row 11, column 32, then the colour of the
// progress figure.
void showDupesFound(Console& con, int32_t dupeCount);

// Makes the write on the console, as the straightforward lister does.
void applyPanelWrite(Console& con, const AccountPanel& panel, PanelWrite what);

// An account's writes as the batch holds them: its number, the counts its
// figures show and its metrics; the texts come from its record when the
// write is applied.
struct PanelShape {
  int32_t userNumber = 0;
  int32_t userCount = 0;
  int32_t dupeCount = 0;
  PanelMetrics metrics;
};

struct PendingWrite {
  uint64_t seq = 0;
  PanelShape shape;
  PanelWrite what = PanelWrite::Number;
  uint16_t cells = 0;
};

constexpr size_t kPanelPlaces = 9;

struct PanelBatch {
  // Per place, the writes not yet superseded, covering fewer cells upwards.
  std::array<std::vector<PendingWrite>, kPanelPlaces> held;
};

// Where the batch finds an account's record when it applies a write.
using RecordSource = std::function<UserRecord(int32_t userNumber)>;

// Holds back (or, when its cells cannot be counted, applies) the writes of
// one account: the eight of every account, the progress figure when it is
// active.
void queueAccount(Console& con, PanelBatch& batch, const RecordSource& records, const PanelShape& shape);

// Holds back the "Duplicates Found" count of the account's scan.
void queueDupesFound(Console& con, PanelBatch& batch, const RecordSource& records, const PanelShape& shape);

// The writes of the accounts first .. last, none of which found a
// duplicate, from their metrics (metrics[n - 1] for account n); leaves the
// batch as queueAccount for each would, in time that hardly depends on
// the writes.
void queueAccounts(Console& con, PanelBatch& batch, const RecordSource& records, int32_t first, int32_t last,
                   int32_t userCount, std::span<const PanelMetrics> metrics);

// Applies every write held back, in order, and empties the batch.
void flushPanels(Console& con, PanelBatch& batch, const RecordSource& records);

}  // namespace twin
