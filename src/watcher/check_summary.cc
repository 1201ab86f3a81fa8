/*
 * Works out what one check did to a board by comparing two snapshots of its files, and words the
 * result as a log line. takeSnapshot runs once before and once after the check; summarizeCheck
 * credits the check with what differs between the two, and checkLogText joins that with the way
 * the child ended. The snapshots hold only sizes, stamps and digests of the shared files, so the
 * new mail and the report are read from disk while summarizing, through the paths of the later
 * snapshot. The helpers that open files here catch IoError, so an unreadable file leaves a gap in
 * the log line and does not end the pass.
 */
#include "watcher/check_summary.h"

#include <algorithm>
#include <cstring>

#include "frame/checker_identity.h"
#include "frame/terminal_text.h"
#include "host/mail_base.h"
#include "kit/colour_codes.h"
#include "kit/report_text.h"
#include "kit/colour_console.h"
#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/text_file.h"

namespace twin {

namespace {

// The bytes of a file from offset on; empty when it cannot be read.
std::string readFrom(FileSystem& fs, const std::string& path, uint64_t offset) {
  std::string out;
  try {
    File f = openFile(fs, path, OpenMode::Read);
    FileGuard guard{f};
    char buf[65536];
    // The offset grows with what is already in out, and a read of 0 bytes ends the loop. If a
    // later read throws, the bytes gathered so far are still returned.
    for (size_t n; (n = readAt(fs, f, offset + out.size(), buf, sizeof buf)) > 0;) out.append(buf, n);
    closeFile(fs, f);
  } catch (const IoError&) {
  }
  return out;
}

// Adds an item once, in the order first seen.
template <typename T>
void addOnce(std::vector<T>& list, const T& item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

// Notes the receivers of the checker's messages among the new headers;
// in SPOOL.NET each header is followed by its text.
void noteMail(const std::string& headers, int32_t n, bool spool, CheckSummary& s) {
  // Only a header that is there in full is decoded; a torn one at the end is ignored. A text
  // length that leads past the end stops the loop here too.
  for (size_t at = 0; at + kMailHeaderSize <= headers.size();) {
    MailHeader h = decodeMailHeader(std::string_view(headers).substr(at, kMailHeaderSize));
    at += kMailHeaderSize;
    if (spool) {
      // After a negative length the place of the next header is unknown, and the cast below would
      // turn it into a huge step.
      if (h.TextLength < 0) break;
      at += size_t(h.TextLength);
    }
    if (h.FromName != std::string_view(kCheckerTitle)) continue;
    if (h.Subject == std::string_view(kReportSubject)) {
      // The first report goes to the sysop, further copies to the list.
      bool sysopHad = std::find(s.mailed.begin(), s.mailed.end(), "sysop") != s.mailed.end();
      // Both calls of noteMail share s, so a report found in EMAIL.DAT makes one found later in
      // SPOOL.NET count as "list". A third copy adds nothing.
      addOnce(s.mailed, std::string(sysopHad ? "list" : "sysop"));
    } else {
      addOnce(s.mailed, h.ToUser == n ? std::string("user") : "#" + std::to_string(h.ToUser));
    }
  }
}

// A digest of the fields that twitting sets.
uint64_t accessDigest(std::string_view rec) {
  // Each byte is mixed in by xor and then multiplication, so its position counts as well as its
  // value. Digests are only compared for equality between two snapshots.
  uint64_t h = 14695981039346656037ull;
  for (FieldSpec f : {userField::Flags, userField::SecurityLevel, userField::Credits, userField::Extra(1)}) {
    // The Extra(1) entry stands for a run of eight fields: the digest takes 8 times its width from
    // its offset, which relies on them lying side by side.
    size_t width = f.offset == userField::Extra(1).offset ? 8 * f.width : f.width;
    for (char c : rec.substr(f.offset, width)) h = (h ^ uint8_t(c)) * 1099511628211ull;
  }
  return h;
}

// Reads the user file a slice of records at a time: the access digest of
// each record, and record n whole.
void readUsers(FileSystem& fs, const std::string& path, int32_t n, BoardSnapshot& s) {
  constexpr size_t kSlice = 64;
  try {
    File f = openFile(fs, path, OpenMode::Read);
    FileGuard guard{f};
    std::vector<char> buf(kSlice * kUserRecordSize);
    for (uint64_t at = 0;;) {
      size_t got = readAt(fs, f, at, buf.data(), buf.size());
      // Bytes of an incomplete record at the end of the file get no digest, so access.size()
      // counts whole records only.
      for (size_t i = 0; i + kUserRecordSize <= got; i += kUserRecordSize) {
        std::string_view rec(buf.data() + i, kUserRecordSize);
        s.access.push_back(accessDigest(rec));
        // User numbers start at 1: after the push, access.size() is the number of the record just
        // read, so n = 3 matches on the third.
        if (int64_t(s.access.size()) == n) s.record.assign(rec);
      }
      // A short read is taken as the end of the file. A file of exactly 64 records fills the
      // buffer once, and the next read, of 0 bytes, ends the loop.
      if (got < buf.size()) break;
      at += got;
    }
    closeFile(fs, f);
  } catch (const IoError&) {
  }
}

}  // namespace

FileStamp stampOf(FileSystem& fs, const std::string& path) {
  try {
    File f = openFile(fs, path, OpenMode::Read);
    FileGuard guard{f};
    FileStamp s = fileStamp(fs, f);
    closeFile(fs, f);
    return s;
  } catch (const IoError&) {
    // summarizeCheck relies on this zero inode to tell a missing report from a written one.
    return FileStamp{};
  }
}

std::string reportPathOf(FileSystem& fs, const BoardView& board, int32_t n) {
  return absolutePath(hostFilePath(fs, workDir(board.paths), reportName(n)));
}

bool stoppedInactive(bool reported, std::string_view recordBefore, std::string_view recordAfter) {
  // A fresh report shows that the check got past the point where inactive accounts stop, whatever
  // level the record holds.
  if (reported) return false;
  // The level may change while the check runs, so either record is enough: 0 before and 10 after
  // still counts as stopped.
  for (std::string_view r : {recordBefore, recordAfter}) {
    // An absent record is an empty string; it says nothing about the level, and copying a full
    // record from it would read past its end.
    if (r.size() != kUserRecordSize) continue;
    UserRecord rec;
    std::memcpy(rec.bytes.data(), r.data(), kUserRecordSize);
    if (securityLevel(rec) == 0) return true;
  }
  return false;
}

std::string handleLabel(const UserRecord& rec) {
  Text handle = handleValue(rec);
  if (trimTrailing(handle).empty()) return "(blank)";
  return "\"" + glyphText(handle) + "\"";
}

BoardSnapshot takeSnapshot(FileSystem& fs, const BoardView& board, int32_t n) {
  BoardSnapshot s;
  readUsers(fs, board.userFile, n, s);
  s.reportPath = reportPathOf(fs, board, n);
  s.report = stampOf(fs, s.reportPath);
  // The path is kept beside each size because a later snapshot may find the file elsewhere; sizes
  // can be compared only for the same path.
  for (const SharedFile& f : sharedFiles(fs, board.paths)) {
    // A missing file counts as size 0, so all of a file created during the check is new.
    uint64_t size = f.exists ? stampOf(fs, f.path).size : 0;
    if (f.name == "EMAIL.DAT") s.emailDat = f.path, s.emailDatSize = size;
    if (f.name == "SPOOL.NET") s.spoolNet = f.path, s.spoolNetSize = size;
    if (f.name == "RESTRICT.CBV") s.restrictCbv = f.path, s.restrictSize = size;
  }
  return s;
}

namespace {

// The report's entry line of that title: it starts with the checker's
// arrow mark, which no field value can place at the start of a line.
bool entryLine(const std::string& line, const char* title) {
  return line.starts_with(arrowMark() + kWhite + title);
}

}  // namespace

std::vector<int32_t> reportedDuplicates(const std::string& reportBytes) {
  std::vector<int32_t> out;
  for (const std::string& line : splitTextLines(reportBytes)) {
    if (!entryLine(line, "Possible Dupe ")) continue;
    // The number is taken after the last # of the line, so an earlier # in it does no harm.
    size_t hash = line.rfind('#');
    if (hash == std::string::npos) continue;
    size_t at = hash + 1;
    // A colour change may stand between the # and the digits; it takes two bytes, the mark and its
    // code.
    if (at + 1 < line.size() && line[at] == char(kColourMark)) at += 2;
    int64_t v = 0;
    size_t digits = 0;
    // Ten digits always fit in 64 bits, so the range test below sees the true value: 4294967298 is
    // dropped there, where a 32-bit sum would have wrapped to 2.
    for (; at < line.size() && line[at] >= '0' && line[at] <= '9' && digits < 10; ++at, ++digits)
      v = v * 10 + (line[at] - '0');
    if (digits > 0 && v <= INT32_MAX) addOnce(out, int32_t(v));
  }
  return out;
}

std::vector<std::string> reportedLikely(const std::string& reportBytes) {
  std::vector<std::string> out;
  for (const std::string& coded : splitTextLines(reportBytes)) {
    if (!entryLine(coded, "Likely Dupe ")) continue;
    std::string line;  // without its colour codes
    for (size_t i = 0; i < coded.size(); ++i) {
      // Drops the mark and the code byte after it; a mark at the very end simply ends the loop.
      if (coded[i] == char(kColourMark)) ++i;
      else line += coded[i];
    }
    size_t at = line.find("User #"), open = line.rfind('(');
    // The order of the tests matters: line.back() is reached only once "User #" was found, so the
    // line is not empty.
    if (at == std::string::npos || open == std::string::npos || line.back() != ')') continue;
    at += 6;
    size_t end = at;
    while (end < line.size() && end - at < 10 && line[end] >= '0' && line[end] <= '9') ++end;
    // Takes what lies between the last parentheses: "(0.93)" gives "0.93", and "()" gives an empty
    // score that the next test refuses.
    const std::string score = line.substr(open + 1, line.size() - open - 2);
    // The score is tested for its shape only, four characters of digits and dots; its value is not
    // looked at.
    if (end == at || score.size() != 4 || score.find_first_not_of("0123456789.") != std::string::npos) continue;
    out.push_back("#" + line.substr(at, end - at) + " (" + score + ")");
  }
  return out;
}

// checkAccount overwrites the inactive flag set here with the one it used for the account's state,
// so that log and state agree.
CheckSummary summarizeCheck(FileSystem& fs, int32_t n, const BoardSnapshot& before, const BoardSnapshot& after) {
  CheckSummary s;
  // A report left by an earlier check has the same stamp in both snapshots and must not be
  // credited to this one.
  s.reported = after.report.inode != 0 && !(after.report == before.report);
  if (s.reported) {
    const std::string report = readFrom(fs, after.reportPath, 0);
    s.duplicates = reportedDuplicates(report);
    s.likely = reportedLikely(report);
  }
  // Mail counts as appended: with 900 bytes before and 1200 after, reading starts at 900, which
  // must therefore be the start of a header. At a new path the whole file is new, and a file that
  // did not grow is not read.
  uint64_t datFrom = before.emailDat == after.emailDat ? before.emailDatSize : 0;
  if (after.emailDatSize > datFrom) noteMail(readFrom(fs, after.emailDat, datFrom), n, false, s);
  uint64_t spoolFrom = before.spoolNet == after.spoolNet ? before.spoolNetSize : 0;
  if (after.spoolNetSize > spoolFrom) noteMail(readFrom(fs, after.spoolNet, spoolFrom), n, true, s);
  s.restricted = before.restrictCbv == after.restrictCbv ? after.restrictSize > before.restrictSize
                                                         : after.restrictSize > 0;
  // The checker stops at once on security level 0 ("Inactive account."):
  // a record that held it around the check was most likely not checked.
  s.inactive = stoppedInactive(s.reported, before.record, after.record);
  // Only the checked account and its reported duplicates are compared; a change to the access
  // fields of another account is not put down to this check.
  std::vector<int32_t> candidates{n};
  for (int32_t d : s.duplicates) candidates.push_back(d);
  for (int32_t k : candidates) {
    // A number from the report may lie beyond the records read, and either snapshot may be short
    // after a failed read.
    if (k < 1 || size_t(k) > before.access.size() || size_t(k) > after.access.size()) continue;
    if (before.access[size_t(k - 1)] != after.access[size_t(k - 1)]) addOnce(s.twitted, k);
  }
  return s;
}

std::string inertLine(std::string_view text) {
  // Trailing line ends go first, so "abc\r\n" becomes "abc" and no carriage return is left to be
  // drawn as a glyph.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.remove_suffix(1);
  size_t nl = text.find('\n');
  if (nl != std::string_view::npos) text = text.substr(0, nl);
  std::string out;
  for (char c : text) {
    uint8_t b = uint8_t(c);
    // An ESC byte becomes a glyph here and so cannot start a terminal sequence. Bytes from 0x80 on
    // pass unchanged, which keeps UTF-8 text whole.
    if (b < 0x20 || b == 0x7f) out += glyphUtf8(b);
    else out += c;
  }
  return out;
}

namespace {

// "#2, #4"
std::string numberList(const std::vector<int32_t>& list) {
  std::string out;
  for (int32_t k : list) out += (out.empty() ? "#" : ", #") + std::to_string(k);
  return out;
}

}  // namespace

std::string checkLogText(int32_t n, const UserRecord& rec, const CheckSummary& s, const ChildOutcome& o) {
  std::string line = "user " + std::to_string(n) + " " + handleLabel(rec) + ": ";
  size_t count = s.duplicates.size();
  // Only a check that ended with exit 0 has done its work; what a cut-short
  // one did still shows.
  bool ended = o.signal == 0 && o.exitCode == 0;
  if (!ended) line += "not checked";
  // This text needs no separator after "not checked", since checkAccount sets inactive only for a
  // check that ended with exit 0.
  if (s.inactive) line += "inactive (security level 0) at its check; checked once it becomes active";
  else if (s.reported && count > 0)
    line += std::string(ended ? "" : "; ") + counted(count, "duplicate", "duplicates") + " (" +
            numberList(s.duplicates) + ")";
  else if (ended) line += "no duplicates";
  // Two entries read "; likely #12 (0.93), #15 (0.88)".
  for (size_t i = 0; i < s.likely.size(); ++i) line += (i ? ", " : "; likely ") + s.likely[i];
  if (!s.mailed.empty()) {
    line += "; mailed ";
    for (size_t i = 0; i < s.mailed.size(); ++i) line += (i ? " + " : "") + s.mailed[i];
  }
  if (s.restricted) line += "; RESTRICT.CBV";
  if (!s.twitted.empty()) line += "; twitted " + numberList(s.twitted);
  // The checker names itself in front of its message; the log line says
  // already whose message it is.
  std::string message = inertLine(o.errors);
  // The 10 characters removed are exactly the prefix tested for.
  if (message.rfind("twinward: ", 0) == 0) message.erase(0, 10);
  if (o.signal != 0) {
    line += "; check killed by signal " + std::to_string(o.signal);
  } else {
    line += "; exit " + std::to_string(o.exitCode);
    if (o.exitCode == 2) line += ", stopped";
    if (o.exitCode == 1) line += ", I/O failure";
  }
  if (!message.empty()) line += ": " + message;
  return line;
}

}  // namespace twin
