// The checker's update of RESTRICT.CBV.
#pragma once

#include "checker/checker_run.h"

namespace twin {

// True when the restricted-phone threshold is reached: not negative, and
// the same-phone counter at least the threshold.
bool restrictDue(const BoardSettings& config, const ReasonCounters& counters);

// Adds the checked account's phones when the threshold is reached.
void appendRestrictedPhones(CheckerRun& run);

}  // namespace twin
