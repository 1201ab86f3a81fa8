#include "frame/settings_screen.h"

#include "kit/colour_codes.h"
#include "kit/colour_console.h"

namespace twin {

namespace {

using Kind = ConfigFailure::Kind;

// The fatal display's message for a failure other than a bad number.
std::string failureMessage(const ConfigFailure& f) {
  switch (f.kind) {
    case Kind::NotFound: return "TWINWARD.CFG not found!";
    case Kind::NothingToDo: return "Nothing to do!";
    default: return "Numeric format incorrect on line #" + intToText(f.line) + " of TWINWARD.CFG";
  }
}

void showProcessed(Console& con, int row) { writeCodedAt(con, row, 3, bullet("Processed TwinWard.Cfg")); }

}  // namespace

RunStop settingsStop(const ConfigFailure& f) {
  if (f.kind == Kind::BadNumber) return numericFormatStop(f.value, f.position);
  return fatalStop(failureMessage(f));
}

void stopForSettings(Console& con, const ConfigFailure& f, int processedRow) {
  if (f.kind == Kind::BadNumber) numericFormatError(con, f.value, f.position);
  // A stop for the file as a whole comes once it is processed.
  if (f.kind == Kind::NothingToDo || f.kind == Kind::BadSetNumber) showProcessed(con, processedRow);
  fatalError(con, failureMessage(f));
}

BoardSettings loadSettings(Sys& sys, ConfigReader reader, int processedRow) {
  try {
    BoardSettings settings = readSettings(sys.fs, reader).settings;
    showProcessed(sys.con, processedRow);
    return settings;
  } catch (const ConfigFailure& f) {
    stopForSettings(sys.con, f, processedRow);
  }
}

}  // namespace twin
