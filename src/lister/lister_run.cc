#include "lister/lister_run.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "frame/host_stop.h"
#include "frame/settings_screen.h"
#include "kit/colour_codes.h"
#include "kit/colour_console.h"
#include "kit/text.h"
#include "lister/confirm_ahead.h"
#include "lister/entry_restrict.h"
#include "lister/list_report.h"
#include "lister/lister_screen.h"
#include "lister/user_view.h"
#include "scan/dupe_index.h"
#include "scan/dupe_scan.h"

namespace twin {

namespace {

const std::string kClosingCredit =
    kLightBlue + kListerTitle + " " + kLightGray + "- " + kWhite + "Duplicate listing complete.";

// Accounts without a group are queued for the screen in runs of at most
// this many, with a look at the clock between runs.
constexpr int32_t kGapRun = 65536;

// On a terminal the batch is shown at least this often.
constexpr std::chrono::milliseconds kShowInterval{25};

// The state of the walk besides the run's own values.
struct ListerWalk {
  const EntrySink* sink = nullptr;
  UserView view;
  PanelBatch screen;
  RecordSource records;  // for the screen: a record as it is now
  std::vector<uint32_t> candidates;
  LineBlock lines;                   // what the sink prepared for a visit confirmed ahead
  bool live = false;                 // the screen is drawn on a terminal as the walk goes
  std::chrono::steady_clock::time_point shownAt{};
  size_t nextVisit = 0;              // where the last search for a visit ended
  AheadPool ahead;                   // after the view: its workers stop before the view goes
};

// The first visit at or after account n: where the last search ended, or
// the one after it, as the walk goes up; searched anew when neither is it
// (a rebuilt view, or a jump).
size_t visitFrom(ListerWalk& walk, int32_t n) {
  const std::vector<int32_t>& visits = walk.view.visits;
  size_t v = std::min(walk.nextVisit, visits.size());
  if (v < visits.size() && visits[v] < n) ++v;  // the walk has just passed visit v
  if (!((v == visits.size() || visits[v] >= n) && (v == 0 || visits[v - 1] < n))) v = firstVisitFrom(walk.view, n);
  walk.nextVisit = v;
  return v;
}

// Shows what the batch holds.
void flushScreen(ListerRun& run, ListerWalk& walk) { flushPanels(run.sys.con, walk.screen, walk.records); }

// Flushes the screen, then looks at USERFILE.DAT again.  When the file no
// longer holds the account the walk has come to, readUser ends the run as
// the straightforward lister would.
void checkFile(ListerRun& run, ListerWalk& walk) {
  flushScreen(run, walk);
  const int32_t before = walk.view.count;
  holdAhead(walk.ahead);
  releaseAhead(walk.ahead, orHostStop(run.sys.con, [&] {
                 return checkUserView(run.sys.fs, run.paths, run.config, walk.view, wallClockNs());
               }));
  run.userCount = walk.view.count;
  if (run.userNumber <= before && run.userNumber > walk.view.count) {
    UserRecord rec;
    run.userCount = orHostStop(
        run.sys.con, [&] { return readUser(run.sys.fs, run.paths, run.userNumber, rec, OpenMode::Read); });
    checkFile(run, walk);
  }
}

// Looks at the file when the interval has passed; on a terminal shows the
// batch often enough that the walk's progress stays in sight.  True when
// the view was rebuilt.
bool keepCurrent(ListerRun& run, ListerWalk& walk) {
  const auto now = std::chrono::steady_clock::now();
  if (now - walk.view.checkedAt >= kViewCheckInterval) {
    const int before = walk.view.rebuilds;
    checkFile(run, walk);
    return walk.view.rebuilds != before;
  }
  if (walk.live && now - walk.shownAt >= kShowInterval) {
    flushScreen(run, walk);
    walk.shownAt = now;
  }
  return false;
}

// Next record: the next account the walk must look at closely, from n on:
// the next one that has a group, or, when the file ends in part of a record,
// the next active one (its scan meets that part); past the end when none.
int32_t nextStop(ListerWalk& walk, int32_t n) {
  const UserView& view = walk.view;
  const size_t v = visitFrom(walk, n);
  int32_t stop = v < view.visits.size() ? std::min(view.visits[v], view.count + 1) : view.count + 1;
  if (view.partial) {
    for (int32_t k = n; k < stop; ++k)
      if (view.metrics[size_t(k - 1)].flags & PanelMetrics::Active) return k;
  }
  return stop;
}

// Panel and entry: the account's writes, its duplicates and its entry for
// the sink.  False when the view was rebuilt on the way and the account
// must be looked at again.
bool visitAccount(ListerRun& run, ListerWalk& walk, int32_t n) {
  Console& con = run.sys.con;
  UserView& view = walk.view;
  PanelShape shape{n, view.count, 0, view.metrics[size_t(n - 1)]};
  queueAccount(con, walk.screen, walk.records, shape);
  if (!(shape.metrics.flags & PanelMetrics::Active)) return true;
  const size_t v = visitFrom(walk, n);
  const bool grouped = v < view.visits.size() && view.visits[v] == n;
  const LineBlock* prepared = nullptr;
  if (grouped) {
    if (takeAhead(walk.ahead, v, run.dupes, walk.lines))
      prepared = walk.sink->prepare ? &walk.lines : nullptr;
    else
      confirmVisit(run.config, view, v, walk.candidates, run.dupes);
  }
  shape.dupeCount = int32_t(run.dupes.size());
  if (shape.dupeCount > 0) queueDupesFound(con, walk.screen, walk.records, shape);
  if (view.partial) {
    // The scan reports a file that ends in part of a record, once it has
    // compared the whole ones; a host append may just be under way.
    const int before = view.rebuilds;
    checkFile(run, walk);
    if (view.partial) throw partialUserFile(view.path, view.stamp.size);
    if (view.rebuilds != before) {
      run.dupes.clear();
      return false;
    }
  }
  if (shape.dupeCount > 0) {
    // The sink shows nothing on the screen and ends no run with a message;
    // a failure flushes the batch before its report.
    run.current = recordOf(view.fields[v]);
    walk.sink->take(ListEntry{n, &run.current, run.dupes, &view}, prepared);
  }
  run.dupes.clear();
  return true;
}

// The walk over the accounts: those without a group only show on the
// screen, from what the build gathered; the others are looked at closely.
// Accounts appended during the run are visited too: the walk looks at the
// file again before it ends.
void walkAccounts(ListerRun& run, ListerWalk& walk) {
  Console& con = run.sys.con;
  UserView& view = walk.view;
  int32_t n = 1;
  for (;;) {
    run.userNumber = n;
    run.userCount = view.count;
    if (n > view.count) {
      checkFile(run, walk);
      if (n > view.count) break;
      continue;
    }
    const int32_t stop = nextStop(walk, n);
    if (stop > n) {
      const int32_t last = std::min(stop - 1, n + kGapRun - 1);
      queueAccounts(con, walk.screen, walk.records, n, last, view.count, view.metrics);
      n = last + 1;
    } else if (visitAccount(run, walk, n)) {
      ++n;
    }
    if (n <= view.count) run.userNumber = n;
    keepCurrent(run, walk);
  }
  flushScreen(run, walk);
}

}  // namespace

// The walk from the opened view to the last account; the screen is flushed
// before any failure is reported.
void walkListEntries(ListerRun& run, const EntrySink& sink) {
  Sys& sys = run.sys;
  ListerWalk walk;
  walk.sink = &sink;
  walk.live = sys.con.term.mode != OutputMode::Plain;
  walk.view.threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  walk.records = [&sys, &walk](int32_t n) {
    UserRecord rec;
    readRecord(sys.fs, walk.view, n, rec);
    return rec;
  };
  FileGuard guard{walk.view.file};
  orHostStop(sys.con, [&] { openUserView(sys.fs, run.paths, run.config, walk.view, wallClockNs()); });
  startAhead(walk.ahead, run.config, walk.view, walk.view.threads, sink.prepare);
  try {
    walkAccounts(run, walk);
  } catch (...) {
    // A fatal stop finds the batch empty: it is flushed before every step
    // that may show a message.
    flushScreen(run, walk);
    throw;
  }
  closeUserView(sys.fs, walk.view);
}

namespace {

// An entry goes to the report and, when due, its phones to RESTRICT.CBV;
// the report's lines up to the entry's phone line are written out first,
// as the straightforward lister writes each line before the next step.
void takeReportEntry(ListerRun& run, ListReport& report, const ListEntry& entry, const LineBlock* prepared) {
  const bool addPhones = entryRestrictDue(run.config, entry);
  writeEntryHead(run.config, entry, addPhones, report);
  if (addPhones) {
    flushListReport(run.sys, report);
    addEntryPhones(run.sys, run.paths, run.config, entry);
  }
  writeEntryRest(run.sys, run.config, entry, prepared, report);
}

// The report and RESTRICT.CBV as the walk's sink; the report's lines of
// big groups are formatted ahead on the walk's workers.
EntrySink reportSink(ListerRun& run, ListReport& report) {
  EntrySink sink;
  sink.prepare = [&run, &report](const ListEntry& entry, LineBlock& out) {
    formatDupeLines(run.config, report, entry, out);
  };
  sink.take = [&run, &report](const ListEntry& entry, const LineBlock* prepared) {
    takeReportEntry(run, report, entry, prepared);
  };
  return sink;
}

}  // namespace

// The start-up values: BoardSettings's switches (all on) and a threshold of
// -1, so that RESTRICT.CBV is only touched when TWINWARD.CFG asks for it.
ListerRun makeListerRun(Sys& sys) {
  ListerRun run{.sys = sys, .today = localNow()};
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

// Reads the first account as the straightforward form does, so that a
// missing or empty user file ends the run the same way; then walks the
// index.  The report's lines gathered so far go out before any failure is
// reported.
void runLister(Sys& sys) {
  ListerRun run = makeListerRun(sys);
  run.paths = orHostStop(sys.con, [&] { return readHostPaths(sys.fs); });
  sys.fs.creation = boardCreationPolicy(sys.fs, run.paths);
  ListReport report;
  FileGuard reportGuard{report.file};
  notingUnmappedDrives(run.paths, [&] {
    showListerBanner(sys.con);
    run.config = loadSettings(sys, ConfigReader::Lister, 7);
    openListReport(sys, run.paths, run.today, report);
    try {
      run.userCount =
          orHostStop(sys.con, [&] { return readUser(sys.fs, run.paths, 1, run.current, OpenMode::Read); });
      walkListEntries(run, reportSink(run, report));
    } catch (...) {
      try {
        flushListReport(sys, report);
      } catch (const IoError&) {
        // The failure being reported is the first one.
      }
      throw;
    }
    closeListReport(sys, report);
    showListerClosing(sys.con);
  });
}

}  // namespace twin
