#include "lister/list_report.h"

#include <charconv>
#include <cstdint>
#include <cstring>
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

// The report is written out once this much has gathered.
constexpr size_t kReportBlock = 1 << 20;

// A field's value: its bytes without the trailing spaces.  Eight spaces
// are skipped at a time first: a big group is often one of blank fields,
// and this runs for every reported pair.
std::string_view valueOf(std::string_view field) {
  constexpr uint64_t kEightSpaces = 0x2020202020202020;
  size_t n = field.size();
  while (n >= 8) {
    uint64_t word;
    std::memcpy(&word, field.data() + n - 8, 8);
    if (word != kEightSpaces) break;
    n -= 8;
  }
  while (n > 0 && field[n - 1] == ' ') --n;
  return field.substr(0, n);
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

// Appends "Dupe:  {HR#P} #n handle (name)" and its line end, with "-" for
// each reason not shown; the line is far below the longest text.
void appendDupeLine(std::string& out, const CheckerConfig& config, const DupeMatch& match,
                    const ComparedFields& dupe) {
  char flags[] = "Dupe:  {----} #";
  if (match.SameHandle && config.checkHandles) flags[8] = 'H';
  if (match.SameName && config.checkNames) flags[9] = 'R';
  if (match.SamePhone && config.checkPhones) flags[10] = '#';
  if (match.SamePassword && config.checkPasswords) flags[11] = 'P';
  out.append(flags, sizeof flags - 1);
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, match.userNumber).ptr;
  out.append(digits, size_t(end - digits));
  out += ' ';
  out.append(valueOf(dupe.handle));
  out.append(" (");
  out.append(valueOf(dupe.realName));
  out.append(")\r\n");
}

// The same line as a text, without its line end.
Text dupeLine(const CheckerConfig& config, const DupeMatch& match, const ComparedFields& dupe) {
  std::string line;
  appendDupeLine(line, config, match, dupe);
  line.resize(line.size() - 2);
  return bounded(line);
}

// Counts the matches that share a phone.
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

// Opens (or creates) the report without emptying it, waits for the lock,
// and only then empties it: a second lister never cuts what the first one
// writes.
void openListReport(ListerRun& run) {
  Sys& sys = run.sys;
  run.report.path = hostCreatePath(run.sys.fs, dataDir(run.paths), "TWINROLL.TXT");
  run.report.file = openOrCreateFile(sys.fs, run.report.path);
  lockFile(sys.fs, run.report.file);
  truncateAt(sys.fs, run.report.file, 0);
  addLine(run.report.pending, listHeader(run.today));
  addLine(run.report.pending, kRule);
}

// Writes what has gathered.
void flushListReport(Sys& sys, ListReport& report) {
  if (report.pending.empty() || report.file.fd < 0) return;
  writeAll(sys.fs, report.file, report.pending.data(), report.pending.size());
  report.pending.clear();
}

// The rest goes out, then the lock is released with the file.
void closeListReport(Sys& sys, ListReport& report) {
  flushListReport(sys, report);
  closeFile(sys.fs, report.file);
}

// The lines gather in the report's buffer; they go out before the phones
// are added to RESTRICT.CBV and whenever a block is full.
void appendListEntry(ListerRun& run, std::span<const ComparedFields> dupes) {
  Sys& sys = run.sys;
  const CheckerConfig& config = run.config;
  std::string& out = run.report.pending;
  addLine(out, entryNameLine(config, run.userNumber, run.current));
  if (config.checkPhones) {
    bool addPhones = listerRestrictDue(config, run.matches);
    addLine(out, entryPhoneLine(run.current, addPhones));
    if (addPhones) {
      flushListReport(sys, run.report);
      appendPhoneLines(sys, run.paths, run.current, config.allowedPhones);
    }
  }
  if (config.checkPasswords) addLine(out, "Pass:  " + std::string(kPasswordMask));
  for (size_t i = 0; i < run.matches.size(); ++i) {
    const DupeMatch& m = run.matches[i];
    if (!dupeListed(config, m)) continue;
    appendDupeLine(out, config, m, dupes[i]);
    if (out.size() >= kReportBlock) flushListReport(sys, run.report);
  }
  addLine(out, kRule);
  if (out.size() >= kReportBlock) flushListReport(sys, run.report);
}

}  // namespace twin
