// The lister's run: every active account against every other one.
#pragma once

#include "platform/sys.h"

namespace twin {

void runLister(Sys& sys);
void showListerBanner(Console& con);

}  // namespace twin
