#include "oracle/reference_lister.h"

#include <string>

#include "frame/host_stop.h"
#include "frame/settings_screen.h"
#include "host/restricted_phones.h"
#include "kit/colour_console.h"
#include "lister/entry_restrict.h"
#include "lister/list_report.h"
#include "lister/lister_run.h"
#include "lister/lister_screen.h"
#include "lister/reference_parts.h"
#include "platform/files.h"
#include "platform/text_file.h"
#include "scan/dupe_scan.h"

namespace twin::oracle {

namespace {

const std::string kRule(80, '\xc4');

// Scans the whole file for the current account, showing the progress and
// the count as the scan goes.
MatchList scanCurrent(ListerRun& run) {
  Sys& sys = run.sys;
  File f = openFile(sys.fs, orHostStop(sys.con, [&] { return findUserFile(sys.fs, run.paths); }), OpenMode::Read);
  FileGuard guard{f};
  ScanProgress progress;
  progress.started = [&](int32_t) { showListerProgress(sys.con, run.userNumber, run.userCount); };
  progress.matched = [&](int32_t found) { showDupesFound(sys.con, found); };
  MatchList matches =
      scanUserFile(sys.fs, f, ScanRules{run.config, AllowedPhones::Listed}, ScanSubject{run.userNumber, &run.current}, progress)
          .matches;
  closeFile(sys.fs, f);
  return matches;
}

// Appends the entry, TWINROLL.TXT opened for it alone; the lines gathered
// go out before each step that may fail or show a message, and each listed
// duplicate is read just before its line (from USERFILE.DAT opened once for the entry, so
// that groups of thousands stay quick; a record that is not there is left
// to readUser and its message).
void appendEntry(ListerRun& run, const std::string& reportPath, const MatchList& matches) {
  Sys& sys = run.sys;
  const BoardSettings& config = run.config;
  File f = openFile(sys.fs, reportPath, OpenMode::ReadWrite);
  FileGuard guard{f};
  seekToEnd(sys.fs, f);
  std::string pending;
  auto flush = [&] {
    writeAll(sys.fs, f, pending.data(), pending.size());
    pending.clear();
  };
  addLine(pending, entryNameLine(config, run.userNumber, run.current));
  if (config.checkPhones) {
    const bool addPhones = listerRestrictDue(config, phoneMatches(matches));
    addLine(pending, entryPhoneLine(run.current, addPhones));
    if (addPhones) {
      flush();
      appendPhoneLines(sys, run.paths, run.current, config.allowedPhones);
    }
  }
  if (config.checkPasswords) addLine(pending, "Pass:  " + std::string(kPasswordMask));
  UserRecord dupe;
  File users = openFile(sys.fs, orHostStop(sys.con, [&] { return findUserFile(sys.fs, run.paths); }), OpenMode::Read);
  FileGuard usersGuard{users};
  for (const DupeMatch& m : matches) {
    if (!dupeListed(config, m)) continue;
    const uint64_t at = uint64_t(m.userNumber - 1) * kUserRecordSize;
    if (readAt(sys.fs, users, at, dupe.bytes.data(), kUserRecordSize) != kUserRecordSize) {
      flush();
      orHostStop(sys.con, [&] { return readUser(sys.fs, run.paths, m.userNumber, dupe, OpenMode::Read); });
    }
    addLine(pending, dupeLine(config, m, comparedFields(dupe)));
  }
  closeFile(sys.fs, users);
  addLine(pending, kRule);
  flush();
  closeFile(sys.fs, f);
}

}  // namespace

// Walks the accounts 1 .. userCount, re-reading userCount with every read so
// that accounts added during the run are visited too.
void runReferenceLister(Sys& sys) {
  ListerRun run = makeListerRun(sys);
  run.paths = orHostStop(sys.con, [&] { return readHostPaths(sys.fs); });
  showListerBanner(sys.con);
  run.config = loadSettings(sys, ConfigReader::Lister, 7);
  const std::string reportPath = hostCreatePath(run.sys.fs, dataDir(run.paths), "TWINROLL.TXT");
  std::string head;
  addLine(head, listHeader(run.today));
  addLine(head, kRule);
  writeNewFile(sys.fs, reportPath, head);
  for (run.userNumber = 1;; ++run.userNumber) {
    run.userCount = orHostStop(
        sys.con, [&] { return readUser(sys.fs, run.paths, run.userNumber, run.current, OpenMode::Read); });
    showListerAccount(sys.con, run.userNumber, run.current);
    AccountPanel status;
    status.active = securityLevel(run.current) != 0;
    applyPanelWrite(sys.con, status, PanelWrite::Status);
    if (status.active) {
      const MatchList matches = scanCurrent(run);
      if (!matches.empty()) appendEntry(run, reportPath, matches);
    }
    if (run.userNumber >= run.userCount) break;
  }
  showListerClosing(sys.con);
}

}  // namespace twin::oracle
