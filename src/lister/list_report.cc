#include "lister/list_report.h"

#include <algorithm>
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

// The most a duplicate line covers while it is formatted: the flags, a
// number, and the whole handle and real name fields (the bytes after a
// value are overwritten by what follows).
constexpr size_t kDupeLineRoom = 15 + 10 + 1 + 40 + 2 + 40 + 3;

// Room for n more bytes after those gathered.
char* roomFor(ListReport& report, size_t n) {
  if (report.used + n > report.block.size()) report.block.resize(std::max(report.used + n, kReportBlock + 4096));
  return report.block.data() + report.used;
}

void put(ListReport& report, std::string_view bytes) {
  std::memcpy(roomFor(report, bytes.size()), bytes.data(), bytes.size());
  report.used += bytes.size();
}

void putLine(ListReport& report, std::string_view line) {
  put(report, line);
  put(report, "\r\n");
}

// The reasons that the switches show.
uint8_t shownReasons(const CheckerConfig& config) {
  return uint8_t((config.checkHandles ? ListedDupe::SameHandle : 0) | (config.checkNames ? ListedDupe::SameName : 0) |
                 (config.checkPhones ? ListedDupe::SamePhone : 0) |
                 (config.checkPasswords ? ListedDupe::SamePassword : 0));
}

// Formats "Dupe:  {HR#P} #n handle (name)" and its line end where the
// report's lines gather, with "-" for each reason not shown.
void putDupeLine(ListReport& report, uint8_t shown, int32_t userNumber, const CompactAccount& fields,
                 ShownLengths lengths) {
  char* const start = roomFor(report, kDupeLineRoom);
  std::memcpy(start, "Dupe:  {----} #", 15);
  if (shown & ListedDupe::SameHandle) start[8] = 'H';
  if (shown & ListedDupe::SameName) start[9] = 'R';
  if (shown & ListedDupe::SamePhone) start[10] = '#';
  if (shown & ListedDupe::SamePassword) start[11] = 'P';
  char* p = std::to_chars(start + 15, start + 25, userNumber).ptr;
  *p++ = ' ';
  std::memcpy(p, fields.text.data(), 40);
  p += lengths.handle;
  std::memcpy(p, " (", 2);
  p += 2;
  std::memcpy(p, fields.text.data() + 40, 40);
  p += lengths.name;
  std::memcpy(p, ")\r\n", 3);
  report.used += size_t(p + 3 - start);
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

// Builds "Dupe:  {HR#P} #n handle (name)", with "-" for each reason not
// shown.
Text dupeLine(const CheckerConfig& config, const DupeMatch& match, const ComparedFields& dupe) {
  std::string flags = "----";
  if (match.SameHandle && config.checkHandles) flags[0] = 'H';
  if (match.SameName && config.checkNames) flags[1] = 'R';
  if (match.SamePhone && config.checkPhones) flags[2] = '#';
  if (match.SamePassword && config.checkPasswords) flags[3] = 'P';
  return bounded("Dupe:  {" + flags + "} #" + intToText(match.userNumber) + " " + trimTrailing(dupe.handle) + " (" +
                 trimTrailing(dupe.realName) + ")");
}

// Counts the matches that share a phone.
int32_t phoneMatches(const MatchList& matches) {
  int32_t n = 0;
  for (const DupeMatch& m : matches)
    if (m.SamePhone) ++n;
  return n;
}

int32_t phoneMatches(std::span<const ListedDupe> dupes) {
  int32_t n = 0;
  for (const ListedDupe& d : dupes)
    if (d.reasons & ListedDupe::SamePhone) ++n;
  return n;
}

// Decides on the account's own phone matches, never on the run's total, so
// an account none of whose duplicates shares a phone is never locked out.
bool listerRestrictDue(const CheckerConfig& config, int32_t phoneMatches) {
  if (!config.checkPhones || config.restrictThreshold < 0) return false;
  return phoneMatches >= config.restrictThreshold;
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
  putLine(run.report, listHeader(run.today));
  putLine(run.report, kRule);
}

// Writes what has gathered.
void flushListReport(Sys& sys, ListReport& report) {
  if (report.used == 0 || report.file.fd < 0) return;
  writeAll(sys.fs, report.file, report.block.data(), report.used);
  report.used = 0;
}

// The rest goes out, then the lock is released with the file.
void closeListReport(Sys& sys, ListReport& report) {
  flushListReport(sys, report);
  closeFile(sys.fs, report.file);
}

// The lines gather in the report's block; they go out before the phones
// are added to RESTRICT.CBV and whenever a block is full.
void appendListEntry(ListerRun& run, const UserView& view) {
  Sys& sys = run.sys;
  const CheckerConfig& config = run.config;
  ListReport& out = run.report;
  putLine(out, entryNameLine(config, run.userNumber, run.current));
  if (config.checkPhones) {
    bool addPhones = listerRestrictDue(config, phoneMatches(run.dupes));
    putLine(out, entryPhoneLine(run.current, addPhones));
    if (addPhones) {
      flushListReport(sys, out);
      appendPhoneLines(sys, run.paths, run.current, config.allowedPhones);
    }
  }
  if (config.checkPasswords) putLine(out, "Pass:  " + std::string(kPasswordMask));
  const uint8_t shown = shownReasons(config);
  for (const ListedDupe& d : run.dupes) {
    if (!(d.reasons & shown)) continue;
    putDupeLine(out, d.reasons & shown, view.visits[d.visit], view.fields[d.visit], view.shown[d.visit]);
    if (out.used >= kReportBlock) flushListReport(sys, out);
  }
  putLine(out, kRule);
  if (out.used >= kReportBlock) flushListReport(sys, out);
}

}  // namespace twin
