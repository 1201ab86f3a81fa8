#include "checker/twitting.h"

namespace twin {

void twitAccounts(CheckerRun&) {}

}  // namespace twin
