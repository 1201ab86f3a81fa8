// The parts of the straightforward lister that the indexed one does
// without: a duplicate's line from a scan's match, the rule for which
// matches are listed, and the account shown in one go.  The reference
// lister and the report's unit tests use them.
#pragma once

#include <cstdint>

#include "config/board_settings.h"
#include "host/compact_account.h"
#include "host/user_file.h"
#include "kit/text.h"
#include "platform/console.h"
#include "scan/match_list.h"

namespace twin {

// True when a node has a reason that is both set and switched on.
bool dupeListed(const BoardSettings& config, const DupeMatch& match);

// The line of one duplicate, its handle and name taken from its fields.
Text dupeLine(const BoardSettings& config, const DupeMatch& match, const ComparedFields& dupe);

// The number of the scan's matches that share a phone.
int32_t phoneMatches(const MatchList& matches);

// Shows the current account in the right panel and resets its count of
// duplicates.
void showListerAccount(Console& con, int32_t userNumber, const UserRecord& user);

}  // namespace twin
