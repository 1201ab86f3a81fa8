#include "lister/lister_run.h"

#include <string>

#include "kit/colour_console.h"
#include "kit/text.h"
#include "lister/list_report.h"
#include "scan/dupe_scan.h"

namespace twin {

namespace {

const std::string kHandleLabel = "\x03UHandle\x03" "2:        \x03" "B";
const std::string kNameLabel = "\x03UReal Name\x03" "2:     \x03" "B";
const std::string kPhonesLabel = "\x03UPhone Numbers\x03" "2: \x03" "B";
const std::string kPhoneSlash = " \x03" "2/\x03" "B ";
const std::string kPasswordLabel = "\x03UPassword\x03" "2:      \x03" "B";
const std::string kNoDupesYet =
    "\x03" "7\xaf\x03" "9\xaf\x03" "1\xaf \x03UDuplicates Found\x03" "2: \x03" "00    ";

// Pads a shown value with spaces to the given width (the panel's 33).
Text padded(const Text& value, size_t width = 33) {
  return value.size() < width ? value + std::string(width - value.size(), ' ') : value;
}

}  // namespace

// The start-up values: CheckerConfig's switches (all on) and a threshold of
// -1, so that RESTRICT.CBV is only touched when TWINWARD.CFG asks for it.
ListerRun makeListerRun(Sys& sys) {
  ListerRun run{sys, localNow(), {}, {}, {}, {}, 0, 0, {}, {}, {}, 0, {}};
  run.config.restrictThreshold = -1;
  return run;
}

// Clears the screen and draws the banner and the frame of both panels.
void showListerBanner(Console& con) {
  clearScreen(con);
  std::string rule = "\x03" "7     " + std::string(70, '\xc4');
  writeCodedLine(con, rule);
  writeCodedLine(con, "\x03U      TwinRoll v1.01 - Duplicate Account Lister");
  writeCodedLine(con, rule);
  std::string frame = "\x03-" + std::string(27, '\xc4') + " " + std::string(48, '\xc4');
  writeCodedAt(con, 5, 3, frame);
  writeCodedAt(con, 10, 3, frame);
  writeCodedAt(con, 6, 3, "\x03" "2 \xf9 \x03UProcessed SysPaths.Cfg");
}

// Writes the account's number and fields; the password only as the mask.
void showListerAccount(Console& con, int32_t userNumber, const UserRecord& user) {
  writeCodedAt(con, 8, 3, "\x03" "2 \xf9 \x03UScanning User #" + intToText(userNumber));
  writeCodedAt(con, 6, 32, bounded(kHandleLabel + padded(handleValue(user))));
  writeCodedAt(con, 7, 32, bounded(kNameLabel + padded(realNameValue(user))));
  // The phone line is not padded, as the board's own screen does it.
  writeCodedAt(con, 8, 32, bounded(kPhonesLabel + voicePhoneValue(user) + kPhoneSlash + dataPhoneValue(user)));
  writeCodedAt(con, 9, 32, kPasswordLabel + std::string(kPasswordMask) + std::string(25, ' '));
  writeCodedAt(con, 11, 32, kNoDupesYet);
  writeCodedAt(con, 12, 3, "\x03-" + std::string(76, '\xc4'));
}

// Walks the accounts 1 .. userCount, re-reading userCount with every read so
// that accounts added during the run are visited too.
void runLister(Sys& sys) {
  ListerRun run = makeListerRun(sys);
  run.paths = readHostPaths(sys);
  showListerBanner(sys.con);
  loadConfig(sys, ConfigReader::Lister, run.config, run.configLines);
  createListReport(run);
  for (run.userNumber = 1;; ++run.userNumber) {
    run.userCount = readUser(sys, run.paths, run.userNumber, run.current);
    showListerAccount(sys.con, run.userNumber, run.current);
    if (securityLevel(run.current) == 0) {
      writeCodedAt(sys.con, 9, 3, "\x03" "2 \xf9 \x03UInactive Account Skipped");
    } else {
      writeCodedAt(sys.con, 9, 3, "\x03" "2 \xf9 \x03UScanning for Dupe Accts.");
      scanForDupes(sys, run.paths, run.config, ScanForm::Lister,
                   ScanSubject{run.userNumber, &run.current},
                   ScanOutcome{run.matches, run.dupeCount, run.counters}, run.userCount);
      if (run.dupeCount > 0) appendListEntry(run);
      releaseMatchList(run.matches);
    }
    if (run.userNumber >= run.userCount) break;
  }
  moveCursor(sys.con, 13, 4);
  writeCodedLine(sys.con, "\x03" "7TwinRoll v1.01 \x03" "0- \x03UDuplicate listing complete.");
}

}  // namespace twin
