// Which reasons of a match count under the settings.
#pragma once

#include "config/board_settings.h"
#include "scan/match_list.h"

namespace twin {

// The reasons among these whose category is checked: the only ones the
// sysop's report, the caller's notice and the lister's report show.
inline ReasonMask countedReasons(const BoardSettings& config, ReasonMask reasons) {
  const int checked = (config.checkHandles ? kSameHandle : 0) | (config.checkNames ? kSameName : 0) |
                      (config.checkPhones ? kSamePhone : 0) | (config.checkPasswords ? kSamePassword : 0);
  return ReasonMask(reasons & checked);
}

}  // namespace twin
