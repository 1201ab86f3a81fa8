// The lister in its straightforward form, kept for the tests and the
// benchmark as the oracle that twinroll's indexed walk must equal byte for
// byte: each account read with readUser and scanned with one pass over the
// whole file, each entry written to TWINROLL.TXT as it is found.
#pragma once

#include "platform/sys.h"
#include "scan/match_list.h"

namespace twin::oracle {

void runReferenceLister(Sys& sys);

// The number of matches of one scan that share a phone.
int32_t phoneMatches(const MatchList& matches);

}  // namespace twin::oracle
