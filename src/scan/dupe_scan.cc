#include "scan/dupe_scan.h"

namespace twin {

bool compareAccounts(ScanForm, const CheckerConfig&, const UserRecord&, const UserRecord&, DupeMatch&,
                     ReasonCounters&) {
  return false;
}

void scanForDupes(Sys&, const HostPaths&, const CheckerConfig&, ScanForm, ScanSubject, ScanOutcome out,
                  int32_t) {
  releaseMatchList(out.matches);
  out.dupeCount = 0;
}

}  // namespace twin
