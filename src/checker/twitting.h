// Twitting: reducing the access of accounts that look like duplicates.
#pragma once

#include <vector>

#include "checker/checker_run.h"
#include "config/board_settings.h"
#include "host/user_file.h"
#include "scan/match_list.h"

namespace twin {

// True when some reason's twit threshold is above 0 and reached.
bool twitTriggered(const BoardSettings& config, const ReasonCounters& counters);

// True when the entry matched for a reason whose threshold is reached.
bool twitBound(const BoardSettings& config, const ReasonCounters& counters, const DupeMatch& entry);

// Writes the SET... values into the record in file order: a field named
// twice takes its last value.  Every other byte stays as it is.
void applyTwitActions(const TwitActions& actions, UserRecord& rec);

// The fields the actions write, each once: the security level first, then
// the others in record order.
std::vector<FieldSpec> twitFields(const TwitActions& actions);

// Twits the checked account, and with twitAll the twit-bound duplicates,
// which are also sent the DUPEALLT notice.
void twitAccounts(CheckerRun& run);

}  // namespace twin
