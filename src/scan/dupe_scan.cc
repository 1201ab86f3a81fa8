#include "scan/dupe_scan.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "kit/colour_console.h"
#include "kit/text.h"

namespace twin {

namespace {

// The records are read straight into an array of UserRecord, so a record of
// the block is compared where it lies.
static_assert(sizeof(UserRecord) == kUserRecordSize, "UserRecord must be the bare record");

// Records per read: 1,048,000 bytes, a whole number of records.
constexpr size_t kBlockRecords = 1000;

const std::string kProgressLabel = " \x03" "2\xf9 \x03UTotal Processed\x03" "2: \x03" "B";
const std::string kDupesLabel =
    "\x03" "7\xaf\x03" "9\xaf\x03" "1\xaf \x03UDuplicates Found\x03" "2: \x03" "0";
const std::string kFigureColour = "\x03" "B";

// The three marks kept for one compared account.
struct Marks {
  bool matched = false;
  bool phoneCounted = false;
  bool exempt = false;
};

// Adds one to a counter, stopping at the largest value instead of
// overflowing on a huge board.
void countOne(int32_t& counter) {
  if (counter < INT32_MAX) ++counter;
}

// Compares a field with the subject's upper-cased field, folding a..z of
// the field's bytes only.
bool equalFolded(std::string_view field, std::string_view folded) {
  if (field.size() != folded.size()) return false;
  for (size_t i = 0; i < field.size(); ++i)
    if (upperByte(uint8_t(field[i])) != uint8_t(folded[i])) return false;
  return true;
}

// The phone test for one of the account's phones: shared with either phone
// of the subject, not exempt (checker only) and not empty.
void testPhone(ScanForm form, const CheckerConfig& config, const SubjectKey& subject,
               const UserRecord& account, FieldSpec phone, Marks& marks, DupeMatch& entry,
               ReasonCounters& counters) {
  std::string_view mine = wholeField(account.bytes, phone);
  if (mine != wholeField(subject.folded.bytes, userField::VoicePhone) &&
      mine != wholeField(subject.folded.bytes, userField::DataPhone))
    return;
  Text value = fieldValue(account.bytes, phone);
  if (form == ScanForm::Checker) {
    for (const Text& allowed : config.allowedPhones)
      if (value == allowed) marks.exempt = true;
  }
  if (value.empty() || marks.exempt) return;
  if (!marks.phoneCounted) {
    countOne(counters.samePhone);
    marks.phoneCounted = true;
  }
  entry.SamePhone = true;
  marks.matched = true;
}

// The progress text of the checker: the figure in 3 columns, "%", and four
// backspaces back to the start of the field.
std::string checkerFigure(int32_t figure) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%3d%%\b\b\b\b", int(figure));
  return buf;
}

// The progress text of the lister: how far its walk has come, two decimals.
std::string listerFigure(int32_t userNumber, int32_t count) {
  double percent = count > 0 ? double(userNumber) * 100.0 / double(count) : 100.0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%6.2f%%\b\b\b\b", percent);
  return buf;
}

// Records account p as a duplicate and shows the new count.
void recordMatch(Console& con, ScanForm form, int32_t p, const UserRecord& account,
                 ScanOutcome& out) {
  addMatch(out.matches, out.dupeCount, p, account);
  showDupesFound(con, form, out.dupeCount);
}

}  // namespace

// Fills the blank entry, links a new one behind it and counts the match.
void addMatch(MatchList& list, int32_t& dupeCount, int32_t p, const UserRecord& account) {
  DupeMatch& entry = list.entries.back();
  entry.userNumber = p;
  std::string_view handle = wholeField(account.bytes, userField::Handle);
  std::memcpy(entry.handle.data(), handle.data(), std::min(handle.size(), entry.handle.size()));
  list.entries.push_back(DupeMatch{});
  ++dupeCount;
}

// The label and the figure of the lister's progress.
std::string listerProgressText(int32_t userNumber, int32_t userCount) {
  return kProgressLabel + listerFigure(userNumber, userCount);
}

// Moves to row 11, column 3 and writes the label and the figure.
void showListerProgress(Console& con, int32_t userNumber, int32_t userCount) {
  moveCursor(con, 11, 3);
  writeCoded(con, kProgressLabel);
  writeCoded(con, listerFigure(userNumber, userCount));
}

// The label of the count and the count.
std::string dupesFoundText(int32_t dupeCount) { return kDupesLabel + intToText(dupeCount); }

// Writes the count at row 12 (checker) or 11 (lister), column 32, then the
// colour code of the progress figures at the cursor.
void showDupesFound(Console& con, ScanForm form, int32_t dupeCount) {
  int row = form == ScanForm::Checker ? 12 : 11;
  writeCodedAt(con, row, 32, dupesFoundText(dupeCount));
  writeCoded(con, kFigureColour);
}

// Copies the subject's record and upper-cases the three folded fields.
SubjectKey makeSubjectKey(const UserRecord& subject) {
  SubjectKey key{subject};
  for (FieldSpec f : {userField::Handle, userField::RealName, userField::Password})
    setField(key.folded.bytes, f, upperCase(wholeField(subject.bytes, f)));
  return key;
}

// The five tests in their fixed order, each only when its switch is on.
bool compareAccounts(ScanForm form, const CheckerConfig& config, const SubjectKey& subject,
                     const UserRecord& account, DupeMatch& entry, ReasonCounters& counters) {
  Marks marks;
  const UserRecord& s = subject.folded;
  if (config.checkHandles && equalFolded(wholeField(account.bytes, userField::Handle),
                                          wholeField(s.bytes, userField::Handle))) {
    entry.SameHandle = true;
    countOne(counters.sameHandle);
    marks.matched = true;
  }
  if (config.checkNames && equalFolded(wholeField(account.bytes, userField::RealName),
                                       wholeField(s.bytes, userField::RealName))) {
    entry.SameName = true;
    countOne(counters.sameName);
    marks.matched = true;
  }
  if (config.checkPhones) {
    // The exempt mark set by the voice phone also holds for the data phone.
    testPhone(form, config, subject, account, userField::VoicePhone, marks, entry, counters);
    testPhone(form, config, subject, account, userField::DataPhone, marks, entry, counters);
  }
  if (config.checkPasswords && equalFolded(wholeField(account.bytes, userField::Password),
                                           wholeField(s.bytes, userField::Password))) {
    entry.SamePassword = true;
    countOne(counters.samePassword);
    marks.matched = true;
  }
  return marks.matched;
}

// Rounds p * 100 / n half to even; an empty file counts as done.
int32_t roundedPercent(int32_t p, int32_t n) {
  if (n <= 0) return 100;
  int64_t num = int64_t(p) * 100;
  int64_t q = num / n;
  int64_t twiceRest = (num % n) * 2;
  if (twiceRest > n || (twiceRest == n && q % 2 != 0)) ++q;
  return int32_t(std::min<int64_t>(q, INT32_MAX));
}

// One pass over USERFILE.DAT in large blocks; the whole records before an
// incomplete last one are still compared before the read is reported as
// failed.
void scanForDupes(Sys& sys, const HostPaths& paths, const CheckerConfig& config, ScanForm form,
                  ScanSubject subject, ScanOutcome out, int32_t listerUserCount) {
  releaseMatchList(out.matches);
  out.dupeCount = 0;
  const SubjectKey key = makeSubjectKey(*subject.record);
  Console& con = sys.con;

  std::string path = findUserFile(sys, paths);
  File f = openFile(sys.fs, path, OpenMode::ReadWrite);
  FileGuard guard{f};
  const int32_t n = userCount(fileSize(sys.fs, f));

  if (form == ScanForm::Checker) {
    moveCursor(con, 12, 3);
    writeCoded(con, kProgressLabel);
  } else {
    showListerProgress(con, subject.userNumber, listerUserCount);
  }

  // Room for the whole file and one partial record when it is small.
  const size_t blockRecords = std::clamp<size_t>(size_t(n) + 1, 1, kBlockRecords);
  std::vector<UserRecord> block(blockRecords);
  char* base = reinterpret_cast<char*>(block.data());
  const size_t blockBytes = blockRecords * kUserRecordSize;

  int32_t p = 0;
  int32_t shownFigure = -1;
  for (;;) {
    size_t have = 0;
    while (have < blockBytes) {
      size_t got = readSome(sys.fs, f, base + have, blockBytes - have);
      if (got == 0) break;
      have += got;
    }
    const size_t whole = have / kUserRecordSize;
    for (size_t i = 0; i < whole; ++i) {
      const UserRecord& account = block[i];
      ++p;
      if (form == ScanForm::Checker) {
        // The same figure again would leave the screen as it is.
        int32_t figure = roundedPercent(p, n);
        if (figure != shownFigure) {
          writeCoded(con, checkerFigure(figure));
          shownFigure = figure;
        }
      }
      if (p == subject.userNumber) continue;
      if (getInt16(account.bytes, userField::SecurityLevel) <= 0) continue;
      if (compareAccounts(form, config, key, account, out.matches.entries.back(), out.counters))
        recordMatch(con, form, p, account, out);
    }
    if (have % kUserRecordSize != 0) throw IoError{"reading", f.path, EIO};
    if (have < blockBytes) break;
  }
  closeFile(sys.fs, f);
}

}  // namespace twin
