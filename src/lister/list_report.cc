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
#include "scan/counted_reasons.h"

namespace twin {

namespace {

const std::string kRule(80, '\xc4');

// The report is written out once this much has gathered.
constexpr size_t kReportBlock = 1 << 20;

// The most a duplicate line covers while it is formatted: the reasons and
// a tail copied in one piece.
constexpr size_t kDupeLineRoom = 14 + DupeTails::kTailRoom;
static_assert(kDupeTailMax <= DupeTails::kTailRoom);

// A field's value: its bytes without the trailing spaces.
std::string_view valueOf(std::string_view field) {
  size_t n = field.size();
  while (n > 0 && field[n - 1] == ' ') --n;
  return field.substr(0, n);
}

// Room for n more bytes after those gathered.
char* roomFor(LineBlock& block, size_t n) {
  if (block.used + n > block.bytes.size()) block.bytes.resize(std::max(block.used + n, 2 * block.bytes.size()));
  return block.bytes.data() + block.used;
}

void put(LineBlock& block, std::string_view bytes) {
  std::memcpy(roomFor(block, bytes.size()), bytes.data(), bytes.size());
  block.used += bytes.size();
}

void putLine(LineBlock& block, std::string_view line) {
  put(block, line);
  put(block, "\r\n");
}

// Formats "Dupe:  {HR#P} " where the report's lines gather, with "-" for
// each reason not shown, and copies the account's tail after it.
void putDupeLine(LineBlock& block, ReasonMask shown, const DupeTails& tails, size_t visit) {
  char* const start = roomFor(block, kDupeLineRoom);
  std::memcpy(start, "Dupe:  {----} ", 14);
  if (shown & kSameHandle) start[8] = 'H';
  if (shown & kSameName) start[9] = 'R';
  if (shown & kSamePhone) start[10] = '#';
  if (shown & kSamePassword) start[11] = 'P';
  const size_t from = tails.at[visit];
  std::memcpy(start + 14, tails.text.data() + from, DupeTails::kTailRoom);
  block.used += 14 + tails.at[visit + 1] - from;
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

// True when a reason of the match counts under the switches.
bool dupeListed(const CheckerConfig& config, const DupeMatch& match) {
  return countedReasons(config, match.reasons) != 0;
}

// "#n handle (name)" and the line end, the values without their trailing
// spaces.
void addDupeTail(std::string& out, int32_t userNumber, const CompactAccount& fields) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, userNumber).ptr;
  const ComparedFields f = comparedFields(fields);
  out += '#';
  out.append(digits, size_t(end - digits));
  out += ' ';
  out.append(valueOf(f.handle));
  out.append(" (");
  out.append(valueOf(f.realName));
  out.append(")\r\n");
}

// Builds "Dupe:  {HR#P} #n handle (name)", with "-" for each reason not
// shown.
Text dupeLine(const CheckerConfig& config, const DupeMatch& match, const ComparedFields& dupe) {
  const ReasonMask shown = countedReasons(config, match.reasons);
  std::string flags = "----";
  if (shown & kSameHandle) flags[0] = 'H';
  if (shown & kSameName) flags[1] = 'R';
  if (shown & kSamePhone) flags[2] = '#';
  if (shown & kSamePassword) flags[3] = 'P';
  return bounded("Dupe:  {" + flags + "} #" + intToText(match.userNumber) + " " + trimTrailing(dupe.handle) + " (" +
                 trimTrailing(dupe.realName) + ")");
}

// Counts the duplicates that share a phone.
int32_t phoneMatches(std::span<const ListedDupe> dupes) {
  int32_t n = 0;
  for (const ListedDupe& d : dupes)
    if (d.reasons & kSamePhone) ++n;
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
  run.report.file = openOwnFile(sys.fs, run.report.path);
  lockFile(sys.fs, run.report.file);
  emptyForShowing(sys.fs, run.report.file);
  run.report.pending.bytes.resize(kReportBlock + 4096);
  putLine(run.report.pending, listHeader(run.today));
  putLine(run.report.pending, kRule);
}

// Writes what has gathered.
void flushListReport(Sys& sys, ListReport& report) {
  LineBlock& lines = report.pending;
  if (lines.used == 0 || report.file.fd < 0) return;
  writeAll(sys.fs, report.file, lines.bytes.data(), lines.used);
  lines.used = 0;
}

// The rest goes out, then the lock is released with the file.
void closeListReport(Sys& sys, ListReport& report) {
  flushListReport(sys, report);
  closeFile(sys.fs, report.file);
}

// Formats the lines of the listed duplicates, those with a reason the
// switches show.
void formatDupeLines(const CheckerConfig& config, const DupeTails& tails, std::span<const ListedDupe> dupes,
                     LineBlock& out) {
  const ReasonMask shown = countedReasons(config, kAllReasons);
  for (const ListedDupe& d : dupes)
    if (d.reasons & shown) putDupeLine(out, ReasonMask(d.reasons & shown), tails, d.visit);
}

// The lines gather in the report's block; they go out before the phones
// are added to RESTRICT.CBV and whenever a block is full.
void appendListEntry(ListerRun& run, const UserView& view, const LineBlock* formatted) {
  Sys& sys = run.sys;
  const CheckerConfig& config = run.config;
  ListReport& report = run.report;
  LineBlock& out = report.pending;
  putLine(out, entryNameLine(config, run.userNumber, run.current));
  if (config.checkPhones) {
    bool addPhones = listerRestrictDue(config, phoneMatches(run.dupes));
    putLine(out, entryPhoneLine(run.current, addPhones));
    if (addPhones) {
      flushListReport(sys, report);
      appendPhoneLines(sys, run.paths, run.current, config.allowedPhones);
    }
  }
  if (config.checkPasswords) putLine(out, "Pass:  " + std::string(kPasswordMask));
  if (formatted) {
    for (size_t at = 0; at < formatted->used;) {
      if (out.used >= kReportBlock) flushListReport(sys, report);
      const size_t take = std::min(formatted->used - at, kReportBlock - out.used);
      put(out, std::string_view(formatted->bytes.data() + at, take));
      at += take;
    }
  } else {
    const ReasonMask shown = countedReasons(config, kAllReasons);
    for (const ListedDupe& d : run.dupes) {
      if (!(d.reasons & shown)) continue;
      putDupeLine(out, ReasonMask(d.reasons & shown), view.tails, d.visit);
      if (out.used >= kReportBlock) flushListReport(sys, report);
    }
  }
  putLine(out, kRule);
  if (out.used >= kReportBlock) flushListReport(sys, report);
}

}  // namespace twin
