#include "lister/list_report.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_paths.h"
#include "kit/date_text.h"
#include "kit/text.h"
#include "lister/lister_screen.h"
#include "platform/files.h"
#include "platform/parts.h"
#include "platform/text_file.h"
#include "scan/counted_reasons.h"

namespace twin {

namespace {

const std::string kRule(80, '\xc4');
const std::string kPassLine = "Pass:  " + std::string(kPasswordMask);

// The report is written out once this much has gathered.
constexpr size_t kReportBlock = 1 << 20;

// The most a duplicate line's tail takes, and the most a line covers while
// it is formatted: the reasons and a tail copied in one piece.
constexpr size_t kDupeTailMax = 1 + 10 + 1 + 40 + 2 + 40 + 3;
constexpr size_t kDupeLineRoom = 14 + DupeTails::kTailRoom;
static_assert(kDupeTailMax <= DupeTails::kTailRoom);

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

// Adds the bytes of a field before its trailing spaces.
void putValue(LineBlock& block, const UserRecord& user, FieldSpec f) {
  put(block, withoutTrailingSpaces(wholeField(user.bytes, f)));
}

// Adds "Name:  #n handle " and "(name)", each when its switch is on (at
// most 101 bytes, so never cut at a text's 255), without the line end.
void putNameLine(LineBlock& block, const BoardSettings& config, int32_t userNumber, const UserRecord& user) {
  if (config.checkHandles) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, userNumber).ptr;
    put(block, "Name:  #");
    put(block, std::string_view(digits, size_t(end - digits)));
    put(block, " ");
    putValue(block, user, userField::Handle);
    put(block, " ");
  }
  if (config.checkNames) {
    put(block, "(");
    putValue(block, user, userField::RealName);
    put(block, ")");
  }
}

// Adds "Phone: voice / data", marked when the phones go to RESTRICT.CBV,
// without the line end.
void putPhoneLine(LineBlock& block, const UserRecord& user, bool addedToRestrict) {
  put(block, "Phone: ");
  putValue(block, user, userField::VoicePhone);
  put(block, " / ");
  putValue(block, user, userField::DataPhone);
  if (addedToRestrict) put(block, " (Added to RESTRICT.CBV)");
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

// Writes the part of an account's duplicate lines after the reasons,
// "#n handle (name)" and the line end, the values without their trailing
// spaces, at out (at most kDupeTailMax bytes); returns where it ends.
char* writeDupeTail(char* out, int32_t userNumber, const CompactAccount& fields) {
  auto add = [&out](std::string_view bytes) {
    std::memcpy(out, bytes.data(), bytes.size());
    out += bytes.size();
  };
  const ComparedFields f = comparedFields(fields);
  *out++ = '#';
  out = std::to_chars(out, out + 16, userNumber).ptr;
  *out++ = ' ';
  add(withoutTrailingSpaces(f.handle));
  add(" (");
  add(withoutTrailingSpaces(f.realName));
  add(")\r\n");
  return out;
}

// Visits whose tails one thread formats at least.
constexpr size_t kTailsPerPart = 4096;

// The tails of the view's visits, made anew by the first thread that needs
// them after a build; a build happens only while no thread formats.  Runs
// of visits are formatted side by side on up to the view's threads: once
// to measure them, then in their places in the joined text.
const DupeTails& tailsFor(ListReport& report, const UserView& view) {
  DupeTails& tails = report.tails;
  std::lock_guard<std::mutex> hold(tails.lock);
  if (tails.view == &view && tails.build == view.rebuilds) return tails;
  const size_t visits = view.visits.size();
  const size_t parts = std::clamp<size_t>(visits / kTailsPerPart, 1, size_t(std::max(view.threads, 1)));
  tails.at.assign(visits + 1, 0);
  runInParts(parts, [&](size_t k) {
    char tail[kDupeTailMax];
    for (size_t i = visits * k / parts; i < visits * (k + 1) / parts; ++i)
      tails.at[i + 1] = size_t(writeDupeTail(tail, view.visits[i], view.fields[i]) - tail);
  });
  for (size_t i = 0; i < visits; ++i) tails.at[i + 1] += tails.at[i];
  tails.text.clear();
  tails.text.shrink_to_fit();
  tails.text.assign(tails.at[visits] + DupeTails::kTailRoom, ' ');
  runInParts(parts, [&](size_t k) {
    for (size_t i = visits * k / parts; i < visits * (k + 1) / parts; ++i)
      writeDupeTail(tails.text.data() + tails.at[i], view.visits[i], view.fields[i]);
  });
  tails.view = &view;
  tails.build = view.rebuilds;
  return tails;
}

// Formats the entry's duplicate lines after those in out; with flushTo
// (out is then the report's own block) the report is written out whenever
// its block is full.
void putDupeLines(const BoardSettings& config, ListReport& report, const ListEntry& entry, LineBlock& out,
                  Sys* flushTo) {
  const ReasonMask shown = countedReasons(config, kAllReasons);
  const DupeTails& tails = tailsFor(report, *entry.view);
  for (const ListedDupe& d : entry.dupes) {
    if (!(d.reasons & shown)) continue;
    putDupeLine(out, ReasonMask(d.reasons & shown), tails, d.visit);
    if (flushTo && out.used >= kReportBlock) flushListReport(*flushTo, report);
  }
}

}  // namespace

// Builds the header from the date read at the start of the run.
Text listHeader(const LocalTime& date) {
  return bounded(std::string(kListerTitle) + " Report for " + dateText(date));
}

// The name line as formatted where the report's lines gather.
Text entryNameLine(const BoardSettings& config, int32_t userNumber, const UserRecord& user) {
  LineBlock block;
  putNameLine(block, config, userNumber, user);
  return Text(block.bytes.data(), block.used);
}

// The phone line as formatted where the report's lines gather.
Text entryPhoneLine(const UserRecord& user, bool addedToRestrict) {
  LineBlock block;
  putPhoneLine(block, user, addedToRestrict);
  return Text(block.bytes.data(), block.used);
}

// Opens (or creates) the report without emptying it, waits for the lock,
// and only then empties it: a second lister never cuts what the first one
// writes.
void openListReport(Sys& sys, const HostPaths& paths, const LocalTime& today, ListReport& report) {
  report.path = hostCreatePath(sys.fs, dataDir(paths), "TWINROLL.TXT");
  report.file = openOwnFile(sys.fs, report.path);
  lockFile(sys.fs, report.file);
  emptyForShowing(sys.fs, report.file);
  report.pending.bytes.resize(kReportBlock + 4096);
  putLine(report.pending, listHeader(today));
  putLine(report.pending, kRule);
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
void formatDupeLines(const BoardSettings& config, ListReport& report, const ListEntry& entry, LineBlock& out) {
  putDupeLines(config, report, entry, out, nullptr);
}

// The name line, and the phone line when phones are checked.
void writeEntryHead(const BoardSettings& config, const ListEntry& entry, bool addedToRestrict, ListReport& report) {
  putNameLine(report.pending, config, entry.userNumber, *entry.account);
  put(report.pending, "\r\n");
  if (config.checkPhones) {
    putPhoneLine(report.pending, *entry.account, addedToRestrict);
    put(report.pending, "\r\n");
  }
}

// The lines gather in the report's block and go out whenever it is full;
// lines made ahead are copied in, a block at a time.
void writeEntryRest(Sys& sys, const BoardSettings& config, const ListEntry& entry, const LineBlock* prepared,
                    ListReport& report) {
  LineBlock& out = report.pending;
  if (config.checkPasswords) putLine(out, kPassLine);
  if (prepared) {
    for (size_t at = 0; at < prepared->used;) {
      if (out.used >= kReportBlock) flushListReport(sys, report);
      const size_t take = std::min(prepared->used - at, kReportBlock - out.used);
      put(out, std::string_view(prepared->bytes.data() + at, take));
      at += take;
    }
  } else {
    putDupeLines(config, report, entry, out, &sys);
  }
  putLine(out, kRule);
  if (out.used >= kReportBlock) flushListReport(sys, report);
}

}  // namespace twin
