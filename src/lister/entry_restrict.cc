#include "lister/entry_restrict.h"

#include "host/restricted_phones.h"

namespace twin {

// Counts the duplicates that share a phone.
int32_t phoneMatches(std::span<const ListedDupe> dupes) {
  int32_t n = 0;
  for (const ListedDupe& d : dupes)
    if (d.reasons & kSamePhone) ++n;
  return n;
}

// Decides on the account's own phone matches, never on the run's total, so
// an account none of whose duplicates shares a phone is never locked out.
bool listerRestrictDue(const BoardSettings& config, int32_t phoneMatches) {
  if (!config.checkPhones || config.restrictThreshold < 0) return false;
  return phoneMatches >= config.restrictThreshold;
}

// Counts the entry's phone matches.
bool entryRestrictDue(const BoardSettings& config, const ListEntry& entry) {
  return listerRestrictDue(config, phoneMatches(entry.dupes));
}

// The account's phone fields as stored.
void addEntryPhones(Sys& sys, const HostPaths& paths, const BoardSettings& config, const ListEntry& entry) {
  appendPhoneLines(sys, paths, *entry.account, config.allowedPhones);
}

}  // namespace twin
