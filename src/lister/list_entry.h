// What the lister's walk produces: one entry for every active account that
// has duplicates, the account and its duplicates with the reasons found.
// The walk hands each entry to a sink; the report, RESTRICT.CBV and any
// other output are consumers of entries and know nothing of the walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "config/exact_rules.h"
#include "host/compact_account.h"
#include "host/user_file.h"
#include "lister/user_view.h"

namespace twin {

// A confirmed duplicate of an entry's account: the index of its visit in
// the view (its number and fields are there) and the reasons found, every
// one that matched, whatever the switches show.
struct ListedDupe {
  uint32_t visit = 0;
  ReasonMask reasons = 0;
};

struct ListEntry {
  int32_t userNumber = 0;
  const UserRecord* account = nullptr;  // as the view read it
  std::span<const ListedDupe> dupes;    // ascending account numbers
  const UserView* view = nullptr;       // where the duplicates' numbers and fields are
};

// The account number of the entry's i-th duplicate.
inline int32_t dupeNumber(const ListEntry& entry, size_t i) { return entry.view->visits[entry.dupes[i].visit]; }

// The compared fields of the entry's i-th duplicate.
inline const CompactAccount& dupeFields(const ListEntry& entry, size_t i) {
  return entry.view->fields[entry.dupes[i].visit];
}

// Bytes gathered: the first `used` bytes of bytes, which is kept a little
// larger than what gathers, so that lines are formatted where they lie.
struct LineBlock {
  std::string bytes;
  size_t used = 0;
};

// Where the walk's entries go.  take gets every entry, in account order, on
// the walk's thread.  prepare, when set, is run ahead on other threads for
// the entries confirmed ahead (it must only read the entry and what no take
// changes); what it made reaches take with the entry, which gets null for
// an entry not prepared.
struct EntrySink {
  std::function<void(const ListEntry&, LineBlock&)> prepare;
  std::function<void(const ListEntry&, const LineBlock* prepared)> take;
};

}  // namespace twin
