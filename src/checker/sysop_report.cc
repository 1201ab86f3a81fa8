#include "checker/sysop_report.h"

namespace twin {

bool twitTriggered(const CheckerConfig&, const ReasonCounters&) { return false; }
bool twitBound(const CheckerConfig&, const ReasonCounters&, const DupeMatch&) { return false; }
void reportDuplicates(CheckerRun&) {}

}  // namespace twin
