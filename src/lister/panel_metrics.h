// What an account's panel writes on the lister's screen cover, measured
// when the view of USERFILE.DAT is built, without a console.
#pragma once

#include <cstdint>

#include "host/user_file.h"

namespace twin {

// The lengths of the shown values and which of them hold a byte that
// writeCoded does not show as one cell.  Four bytes an account.
struct PanelMetrics {
  enum : uint8_t { Active = 1, HandleSpecial = 2, NameSpecial = 4, PhonesSpecial = 8 };
  uint8_t handle = 0, name = 0, phones = 0;  // phones: both values together
  uint8_t flags = 0;
};

PanelMetrics panelMetrics(const UserRecord& rec);

}  // namespace twin
