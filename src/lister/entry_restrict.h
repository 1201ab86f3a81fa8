// RESTRICT.CBV as a consumer of the lister's entries: the phones of an
// account with enough duplicates sharing a phone are locked out.
#pragma once

#include <cstdint>
#include <span>

#include "config/board_settings.h"
#include "host/host_paths.h"
#include "lister/list_entry.h"
#include "platform/sys.h"

namespace twin {

// The number of duplicates that share a phone.
int32_t phoneMatches(std::span<const ListedDupe> dupes);

// Whether the listed account's phones go to RESTRICT.CBV: phone checking on,
// a threshold of 0 or more, and at least that many of the account's own
// duplicates sharing a phone.
bool listerRestrictDue(const BoardSettings& config, int32_t phoneMatches);

// listerRestrictDue for the entry's own duplicates.
bool entryRestrictDue(const BoardSettings& config, const ListEntry& entry);

// Adds the entry's phones to RESTRICT.CBV (those it lacks and ALLOWPHONE=
// does not exempt).
void addEntryPhones(Sys& sys, const HostPaths& paths, const BoardSettings& config, const ListEntry& entry);

}  // namespace twin
