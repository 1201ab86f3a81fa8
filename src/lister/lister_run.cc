#include "lister/lister_run.h"

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "kit/colour_codes.h"
#include "kit/colour_console.h"
#include "kit/text.h"
#include "lister/list_report.h"
#include "lister/lister_screen.h"
#include "lister/user_view.h"
#include "scan/dupe_index.h"
#include "scan/dupe_scan.h"

namespace twin {

namespace {

const std::string kClosingCredit =
    kLightBlue + kListerTitle + " " + kLightGray + "- " + kWhite + "Duplicate listing complete.";

// The start of both forms: path record, banner, settings, report header.
void startLister(ListerRun& run) {
  run.paths = readHostPaths(run.sys);
  showListerBanner(run.sys.con);
  loadConfig(run.sys, ConfigReader::Lister, run.config);
  createListReport(run);
}


// The state of the indexed walk besides the run's own values.
struct ListerWalk {
  UserView view;
  PanelBatch screen;
  std::vector<int32_t> candidates;
  std::vector<UserRecord> dupes;  // the records of the matches, in list order
  UserRecord candidate;
  ReasonCounters counters;  // they decide nothing in the lister
};

// Flushes the held screen writes, then looks at USERFILE.DAT again.
void checkFile(ListerRun& run, ListerWalk& walk) {
  flushPanels(run.sys.con, walk.screen);
  checkUserView(run.sys, run.paths, run.config, walk.view, wallClockNs());
}

// Confirms the candidates of the current account in ascending order with
// the scan's comparison, filling the match list, the count and the
// counters as the scan does; each match's record is kept for its line.
void confirmCandidates(ListerRun& run, ListerWalk& walk, const UserRecord& subject) {
  run.matches.clear();
  walk.dupes.clear();
  candidatesOf(walk.view.groups, run.userNumber, walk.candidates);
  if (walk.candidates.empty()) return;
  const SubjectKey key = makeSubjectKey(subject);
  for (int32_t c : walk.candidates) {
    if (!readRecord(run.sys, walk.view, c, walk.candidate)) continue;
    if (securityLevel(walk.candidate) <= 0) continue;
    DupeMatch entry;
    if (compareAccounts(ScanRules{run.config, false}, key, walk.candidate, entry, walk.counters)) {
      addMatch(run.matches, entry, c, walk.candidate);
      walk.dupes.push_back(walk.candidate);
    }
  }
}

// The walk over the accounts, with every screen write going through the
// batch; anything that may fail or show a message flushes it first.
void walkAccounts(ListerRun& run, ListerWalk& walk) {
  Console& con = run.sys.con;
  // The clock is read after every account that wrote an entry and every
  // 32 accounts otherwise; 32 accounts without entries take microseconds.
  int sinceClock = 0;
  for (run.userNumber = 1;; ++run.userNumber) {
    if (++sinceClock >= 32) {
      sinceClock = 0;
      if (std::chrono::steady_clock::now() - walk.view.checkedAt >= kViewCheckInterval)
        checkFile(run, walk);
    }
    const UserRecord* rec = walkRecord(run.sys, walk.view, run.userNumber);
    if (rec != nullptr && run.userNumber <= walk.view.count) {
      run.userCount = walk.view.count;
    } else {
      // The file and the view disagree: readUser reads the record or ends
      // the run as the straightforward form would, and the view is built
      // anew.
      flushPanels(con, walk.screen);
      run.userCount = readUser(run.sys, run.paths, run.userNumber, run.current, OpenMode::Read);
      checkFile(run, walk);
      rec = &run.current;
    }
    const bool active = securityLevel(*rec) != 0;
    {
      // The panel may move within the batch once writes are queued.
      AccountPanel& panel = nextPanel(con, walk.screen);
      panel.userNumber = run.userNumber;
      panel.userCount = run.userCount;
      panel.active = active;
      setPanelFields(panel, *rec);
    }
    queuePanelWrites(con, walk.screen,
                     {PanelWrite::Number, PanelWrite::Handle, PanelWrite::Name, PanelWrite::Phones,
                      PanelWrite::Password, PanelWrite::NoDupesYet, PanelWrite::Rule, PanelWrite::Status});
    if (active) {
      queuePanelWrite(con, walk.screen, PanelWrite::Progress);
      confirmCandidates(run, walk, *rec);
      const int32_t found = int32_t(run.matches.size());
      if (found > 0) {
        // One write of the final count leaves what the scan's writes of
        // each count leave: every count covers the one before.
        walk.screen.panels.back().dupeCount = found;
        queuePanelWrite(con, walk.screen, PanelWrite::DupesFound);
        if (rec != &run.current) run.current = *rec;
      }
      if (walk.view.partial) {
        // The scan reports a file that ends in part of a record, once it
        // has compared the whole ones; a host append may just be under way.
        checkFile(run, walk);
        if (walk.view.partial) throw partialUserFile(walk.view.path, walk.view.stamp.size);
      }
      if (found > 0) {
        // Writing the entry shows nothing on the screen and ends no run
        // with a message; a failure flushes the batch before its report.
        appendListEntryFrom(run, walk.dupes);
        sinceClock = 32;
      }
      run.matches.clear();
    }
    if (run.userNumber >= run.userCount) {
      // Accounts appended during the run are visited too.
      checkFile(run, walk);
      run.userCount = walk.view.count;
      if (run.userNumber >= run.userCount) break;
    }
  }
  flushPanels(con, walk.screen);
}

}  // namespace

// The start-up values: CheckerConfig's switches (all on) and a threshold of
// -1, so that RESTRICT.CBV is only touched when TWINWARD.CFG asks for it.
ListerRun makeListerRun(Sys& sys) {
  ListerRun run{sys, localNow(), {}, {}, {}, 0, 0, {}, {}};
  run.config.restrictThreshold = -1;
  return run;
}

// The closing credit at row 13, column 4.
void showListerClosing(Console& con) {
  moveCursor(con, 13, 4);
  writeCodedLine(con, kClosingCredit);
}

// Clears the screen and draws the banner and the frame of both panels.
void showListerBanner(Console& con) {
  clearScreen(con);
  std::string rule = kLightBlue + "     " + std::string(70, '\xc4');
  writeCodedLine(con, rule);
  writeCodedLine(con, kWhite + "      " + kListerTitle + " - Duplicate Account Lister");
  writeCodedLine(con, rule);
  drawFrame(con, 5, 10);
  writeCodedAt(con, 6, 3, bullet("Processed SysPaths.Cfg"));
}

// Writes the account's number and fields; the password only as the mask.
void showListerAccount(Console& con, int32_t userNumber, const UserRecord& user) {
  AccountPanel panel;
  panel.userNumber = userNumber;
  setPanelFields(panel, user);
  for (PanelWrite w : {PanelWrite::Number, PanelWrite::Handle, PanelWrite::Name, PanelWrite::Phones,
                       PanelWrite::Password, PanelWrite::NoDupesYet, PanelWrite::Rule})
    applyPanelWrite(con, panel, w);
}

// Reads the first account as the straightforward form does, so that a
// missing or empty user file ends the run the same way; then walks the
// index.
void runLister(Sys& sys) {
  ListerRun run = makeListerRun(sys);
  startLister(run);
  run.userCount = readUser(sys, run.paths, 1, run.current, OpenMode::Read);
  ListerWalk walk;
  FileGuard guard{walk.view.file};
  openUserView(sys, run.paths, run.config, walk.view, wallClockNs());
  try {
    walkAccounts(run, walk);
  } catch (...) {
    // The report of a failure comes after everything shown before it.  A
    // fatal stop finds the batch empty: it is flushed before every step
    // that may show a message.
    flushPanels(sys.con, walk.screen);
    throw;
  }
  closeUserView(sys, walk.view);
  showListerClosing(sys.con);
}

}  // namespace twin
