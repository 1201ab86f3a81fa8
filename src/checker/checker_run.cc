#include "checker/checker_run.h"

#include <new>

#include "checker/checker_screen.h"
#include "checker/restricted_update.h"
#include "checker/sysop_report.h"
#include "checker/twitting.h"
#include "frame/host_stop.h"
#include "frame/settings_screen.h"
#include "kit/colour_codes.h"
#include "kit/colour_console.h"
#include "kit/fatal_display.h"
#include "kit/number_syntax.h"
#include "scan/dupe_scan.h"
#include "similar/similar_accounts.h"

namespace twin {

void readCommandLine(CheckerRun& run, const std::vector<std::string>& args) {
  if (args.empty()) fatalError(run.sys.con, "User Number Must Be Specified.");
  NumberParse p = parseNumber(args[0]);
  if (!p.ok) numericFormatError(run.sys.con, args[0], p.errorPos);
  run.userNumber = p.value;
}

// Scans USERFILE.DAT for the loaded account's duplicates, with the
// allowed phones exempt, showing the progress on row 12.
void scanAccounts(CheckerRun& run) {
  Sys& sys = run.sys;
  File f = openFile(sys.fs, orHostStop(sys.con, [&] { return findUserFile(sys.fs, run.paths); }), OpenMode::ReadWrite);
  FileGuard guard{f};
  ScanScreen screen{sys.con};
  ScanResult found = scanUserFile(sys.fs, f, ScanRules{run.config, AllowedPhones::Exempt},
                                  ScanSubject{run.userNumber, &run.loaded}, scanProgressOn(screen));
  closeFile(sys.fs, f);
  run.matches = std::move(found.matches);
  run.counters = found.counters;
}

// Finds the loaded account's likely duplicates at or above SIMILAR=, the
// pairs the exact rules match left out; they are only reported.
void findLikelyDuplicates(CheckerRun& run) {
  Sys& sys = run.sys;
  File f = openFile(sys.fs, orHostStop(sys.con, [&] { return findUserFile(sys.fs, run.paths); }), OpenMode::Read);
  FileGuard guard{f};
  // One pass over the file: the account's record first, then the others.
  const size_t records = size_t(fileSize(sys.fs, f) / kUserRecordSize);
  if (run.userNumber < 1 || size_t(run.userNumber) > records) {
    closeFile(sys.fs, f);
    return;
  }
  UserRecord rec;
  readUserAt(sys.fs, f, run.userNumber, rec);
  SimilarOptions o;
  o.minScore = run.config.similarScore;
  o.account = run.userNumber;
  // Out of memory, the look is given up rather than the check: the exact
  // matches are still reported, twitted and restricted.
  AccountPairs found;
  try {
    found = findAccountPairs(compactAccount(rec), run.userNumber, fileAccounts(sys.fs, f, records), records,
                             run.config, o);
  } catch (const std::bad_alloc&) {
    run.likelyNotLooked = true;
  }
  closeFile(sys.fs, f);
  run.likely = std::move(found.pairs);
  for (const CompactAccount& other : found.partners) run.likelyHandles.push_back(Text(other.text.data(), 40));
}

// The steps of the run, in their fixed order.
void runChecker(Sys& sys, const std::vector<std::string>& args) {
  CheckerRun run{.sys = sys, .startDate = localNow()};
  run.paths = orHostStop(sys.con, [&] { return readHostPaths(sys.fs); });
  sys.fs.creation = boardCreationPolicy(sys.fs, run.paths);
  notingUnmappedDrives(run.paths, [&] {
    showCheckerBanner(sys.con);
    run.config = loadSettings(sys, ConfigReader::Checker, 8);
    run.network = orHostStop(sys.con, [&] { return lookupNetwork(sys.fs, run.paths, 1); });
    readCommandLine(run, args);
    orHostStop(sys.con, [&] { return readUser(sys.fs, run.paths, run.userNumber, run.loaded); });
    showLoadedUser(sys.con, run.userNumber, run.loaded);
    if (securityLevel(run.loaded) == 0) nothingToCheck(sys.con, "Inactive account.");
    writeCodedAt(sys.con, 10, 3, bullet("Scanning for Dupe Accts."));
    scanAccounts(run);
    if (run.config.similarScore > 0) findLikelyDuplicates(run);
    if (!run.matches.empty() || !run.likely.empty() || run.likelyNotLooked) reportDuplicates(run);
    appendRestrictedPhones(run);
    twitAccounts(run);
    showClosingLine(sys.con);
  });
}

}  // namespace twin
