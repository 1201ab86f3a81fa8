// Twitting: reducing the access of accounts that look like duplicates.
#pragma once

#include "checker/checker_run.h"

namespace twin {

// Twits the checked account, and with twitAll the twit-bound duplicates,
// which are also sent the DUPEALLT notice.
void twitAccounts(CheckerRun& run);

}  // namespace twin
