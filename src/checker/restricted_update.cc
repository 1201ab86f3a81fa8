#include "checker/restricted_update.h"

#include "host/restricted_phones.h"
#include "kit/colour_codes.h"
#include "kit/colour_console.h"

namespace twin {

// Compares the same-phone counter with the threshold; negative is never.
bool restrictDue(const BoardSettings& config, const ReasonCounters& counters) {
  return config.restrictThreshold >= 0 && counters.samePhone >= config.restrictThreshold;
}

// Shows the update line and appends the loaded account's two phone fields.
void appendRestrictedPhones(CheckerRun& run) {
  if (!restrictDue(run.config, run.counters)) return;
  writeCodedAt(run.sys.con, 14, 41, bullet("Updating RESTRICT.CBV"));
  appendPhoneLines(run.sys, run.paths, run.loaded, run.config.allowedPhones);
}

}  // namespace twin
