#include "lister/list_report.h"

#include <string>
#include <string_view>

#include "host/host_paths.h"
#include "kit/date_text.h"
#include "lister/lister_screen.h"
#include "host/restricted_phones.h"
#include "platform/files.h"
#include "platform/text_file.h"

namespace twin {

namespace {

const std::string kRule(80, '\xc4');

// The open report and the lines not yet written to it.
struct ReportWriter {
  Sys& sys;
  File& f;
  std::string pending;
};

// Adds one line and its CR LF.
void putLine(ReportWriter& w, std::string_view line) { addLine(w.pending, line); }

// Writes the lines gathered so far.
void writePending(ReportWriter& w) {
  writeAll(w.sys.fs, w.f, w.pending.data(), w.pending.size());
  w.pending.clear();
}

}  // namespace

// Builds the header from the date read at the start of the run.
Text listHeader(const LocalTime& date) {
  return bounded(std::string(kListerTitle) + " Report for " + dateText(date));
}

// Joins the handle part and the real-name part that are switched on.
Text entryNameLine(const CheckerConfig& config, int32_t userNumber, const UserRecord& user) {
  std::string line;
  if (config.checkHandles)
    line += "Name:  #" + intToText(userNumber) + " " + handleValue(user) + " ";
  if (config.checkNames) line += "(" + realNameValue(user) + ")";
  return bounded(line);
}

// Builds "Phone: voice / data", marked when the phones go to RESTRICT.CBV.
Text entryPhoneLine(const UserRecord& user, bool addedToRestrict) {
  std::string line = "Phone: " + voicePhoneValue(user) + " / " + dataPhoneValue(user);
  if (addedToRestrict) line += " (Added to RESTRICT.CBV)";
  return bounded(line);
}

// Checks each reason against its switch.
bool dupeListed(const CheckerConfig& config, const DupeMatch& match) {
  return (match.SameHandle && config.checkHandles) || (match.SameName && config.checkNames) ||
         (match.SamePhone && config.checkPhones) || (match.SamePassword && config.checkPasswords);
}

// Builds "Dupe:  {HR#P} #n handle (name)" with "-" for each reason not shown.
Text dupeLine(const CheckerConfig& config, const DupeMatch& match, const UserRecord& dupe) {
  std::string flags;
  flags += (match.SameHandle && config.checkHandles) ? "H" : "-";
  flags += (match.SameName && config.checkNames) ? "R" : "-";
  flags += (match.SamePhone && config.checkPhones) ? "#" : "-";
  flags += (match.SamePassword && config.checkPasswords) ? "P}" : "-}";
  return bounded("Dupe:  {" + flags + " #" + intToText(match.userNumber) + " " + handleValue(dupe) +
                 " (" + realNameValue(dupe) + ")");
}

// Counts the filled entries that share a phone.
int32_t phoneMatches(const MatchList& matches) {
  int32_t n = 0;
  for (const DupeMatch& m : matches)
    if (m.SamePhone) ++n;
  return n;
}

// Decides on the account's own phone matches, never on the run's total, so
// an account none of whose duplicates shares a phone is never locked out.
bool listerRestrictDue(const CheckerConfig& config, const MatchList& matches) {
  if (!config.checkPhones || config.restrictThreshold < 0) return false;
  return phoneMatches(matches) >= config.restrictThreshold;
}

// Creates (or empties) the report and writes the header and a rule.
void createListReport(ListerRun& run) {
  run.reportPath = hostCreatePath(run.sys.fs, dataDir(run.paths), "TWINROLL.TXT");
  std::string bytes;
  addLine(bytes, listHeader(run.today));
  addLine(bytes, kRule);
  writeNewFile(run.sys.fs, run.reportPath, bytes);
}

// Writes the entry; the lines gathered go out before each step that may
// fail, so that what came before a failure stays in the report.
void appendListEntryFrom(ListerRun& run, std::span<const UserRecord> dupes) {
  Sys& sys = run.sys;
  const CheckerConfig& config = run.config;
  File f = openFile(sys.fs, run.reportPath, OpenMode::ReadWrite);
  FileGuard guard{f};
  seekToEnd(sys.fs, f);
  ReportWriter w{sys, f, {}};
  putLine(w, entryNameLine(config, run.userNumber, run.current));
  if (config.checkPhones) {
    bool addPhones = listerRestrictDue(config, run.matches);
    putLine(w, entryPhoneLine(run.current, addPhones));
    if (addPhones) {
      writePending(w);
      appendPhoneLines(sys, run.paths, run.current, config.allowedPhones);
    }
  }
  if (config.checkPasswords) putLine(w, "Pass:  " + std::string(kPasswordMask));
  for (size_t i = 0; i < run.matches.size(); ++i) {
    const DupeMatch& m = run.matches[i];
    if (dupeListed(config, m)) putLine(w, dupeLine(config, m, dupes[i]));
  }
  putLine(w, kRule);
  writePending(w);
  closeFile(sys.fs, f);
}


}  // namespace twin
