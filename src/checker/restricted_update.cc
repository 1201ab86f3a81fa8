#include "checker/restricted_update.h"

namespace twin {

bool restrictDue(const CheckerConfig&, const ReasonCounters&) { return false; }

void appendRestrictedPhones(CheckerRun&) {}

}  // namespace twin
