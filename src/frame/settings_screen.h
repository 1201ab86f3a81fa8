// The checker's and the lister's display of their settings: the
// "Processed" row, or the fatal display of what stops the run.
#pragma once

#include "config/board_settings.h"
#include "kit/fatal_display.h"
#include "platform/sys.h"

namespace twin {

// The stop a settings failure ends a run with, worded as its fatal display
// shows it, without showing anything.
RunStop settingsStop(const ConfigFailure& failure);

// Shows the failure as the programs do (after the "Processed" row at
// processedRow when the file got that far) and ends the run.
[[noreturn]] void stopForSettings(Console& con, const ConfigFailure& failure, int processedRow);

// Reads TWINWARD.CFG for a program and shows "Processed TwinWard.Cfg" at
// processedRow; a failure ends the run as above.
BoardSettings loadSettings(Sys& sys, ConfigReader reader, int processedRow);

}  // namespace twin
