// The match list of a scan: the duplicates found, in ascending user number,
// always ended by exactly one blank entry that the next duplicate fills.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "host/record_fields.h"

namespace twin {

struct DupeMatch {
  int32_t userNumber = 0;
  std::array<uint8_t, 40> handle = blankHandle();  // the Handle field as stored
  bool SameHandle = false;
  bool SameName = false;
  bool SamePhone = false;
  bool SamePassword = false;

  static std::array<uint8_t, 40> blankHandle() {
    std::array<uint8_t, 40> h;
    h.fill(' ');
    return h;
  }
};

struct MatchList {
  std::vector<DupeMatch> entries{DupeMatch{}};  // back() is the blank entry
};

// The filled entries, without the blank one at the end.
inline std::span<const DupeMatch> filledEntries(const MatchList& list) {
  return std::span<const DupeMatch>(list.entries.data(), list.entries.size() - 1);
}

// Releases every entry; the list is one blank entry again.
inline void releaseMatchList(MatchList& list) { list.entries.assign(1, DupeMatch{}); }

// Accounts matched per reason; the scan adds to them and never resets them.
struct ReasonCounters {
  int32_t sameHandle = 0;
  int32_t sameName = 0;
  int32_t samePhone = 0;
  int32_t samePassword = 0;
};

}  // namespace twin
