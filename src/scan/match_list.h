// The matches of a scan: the duplicates found, in ascending user number.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "config/exact_rules.h"
#include "host/record_fields.h"

namespace twin {

struct DupeMatch {
  int32_t userNumber = 0;
  std::array<uint8_t, 40> handle = blankHandle();  // the Handle field as stored
  ReasonMask reasons = 0;

  static std::array<uint8_t, 40> blankHandle() {
    std::array<uint8_t, 40> h;
    h.fill(' ');
    return h;
  }
};

using MatchList = std::vector<DupeMatch>;

// Accounts matched per reason; the scan adds to them and never resets them.
struct ReasonCounters {
  int32_t sameHandle = 0;
  int32_t sameName = 0;
  int32_t samePhone = 0;
  int32_t samePassword = 0;
};

}  // namespace twin
