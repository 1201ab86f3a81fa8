#include "scan/dupe_scan.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "kit/text.h"
#include "platform/clock.h"

namespace twin {

namespace {

// The records are read straight into an array of UserRecord, so a record of
// the block is compared where it lies.
static_assert(sizeof(UserRecord) == kUserRecordSize, "UserRecord must be the bare record");

// Records per read: 262,000 bytes, a whole number of records, small
// enough that the block is still in the processor's cache when its records
// are compared.
constexpr size_t kBlockRecords = 250;

// How long a file that ends in part of a record is given before it is
// read again: a host append writes the rest of the record within it.
constexpr long kAppendPauseUs = 50000;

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

// Compares a field of the given width with the subject's upper-cased
// field, folding a..z of the field's bytes only; eight bytes at a time,
// and a word already equal is not folded (a big group is often one of
// blank fields).  A view of another width is another field.
template <size_t Width>
bool equalFolded(std::string_view field, std::string_view folded) {
  if (field.size() != Width || folded.size() != Width) return false;
  size_t i = 0;
  for (; i + 8 <= Width; i += 8) {
    const uint64_t w = wordAt(field.data() + i), f = wordAt(folded.data() + i);
    if (w != f && foldWord(w) != f) return false;
  }
  for (; i < Width; ++i)
    if (upperByte(uint8_t(field[i])) != uint8_t(folded[i])) return false;
  return true;
}

// The same for a phone field: its bytes as they are.
bool samePhoneField(std::string_view a, std::string_view b) {
  static_assert(userField::VoicePhone.width == 12 && userField::DataPhone.width == 12);
  if (a.size() != 12 || b.size() != 12) return false;
  return samePhoneBytes(phoneWords(a.data()), phoneWords(b.data()));
}

// The phone test for one of the account's phones: shared with either phone
// of the subject, not exempt (checker only) and not empty.  The first test
// is inline: it fails for almost every pair.
void testSharedPhone(const ScanRules& rules, std::string_view mine, Marks& marks, DupeMatch& entry,
                     ReasonCounters& counters);

inline void testPhone(const ScanRules& rules, const SubjectKey& subject, std::string_view mine, Marks& marks,
                      DupeMatch& entry, ReasonCounters& counters) {
  if (samePhoneField(mine, wholeField(subject.folded.bytes, userField::VoicePhone)) ||
      samePhoneField(mine, wholeField(subject.folded.bytes, userField::DataPhone)))
    testSharedPhone(rules, mine, marks, entry, counters);
}

void testSharedPhone(const ScanRules& rules, std::string_view mine, Marks& marks, DupeMatch& entry,
                     ReasonCounters& counters) {
  std::string_view value = withoutTrailingSpaces(mine.substr(0, kMaxText));
  if (rules.allowedPhones == AllowedPhones::Exempt) {
    for (const Text& allowed : rules.config.allowedPhones)
      if (value == allowed) marks.exempt = true;
  }
  if (value.empty() || marks.exempt) return;
  if (!marks.phoneCounted) {
    countOne(counters.samePhone);
    marks.phoneCounted = true;
  }
  entry.reasons |= kSamePhone;
  marks.matched = true;
}

// A test every account that can match passes, run on the record's bytes
// before the full comparison, against the subject's words (compactSubject):
// a folded field may differ from the subject's in bit 5 of each byte only
// (a..z against A..Z), a phone not at all, and a blank phone of the
// subject is shared with no one.  On an ordinary board almost no account
// passes, so the full tests run for the few that may match.
constexpr uint64_t kFoldMask = ~0x2020202020202020ull;

// Every bit of the words of a 40-byte field that differs from the
// subject's, bit 5 of each byte left out.
bool nearFolded(const char* field, const std::array<uint64_t, 5>& subject) {
  uint64_t diff = 0;
  for (size_t i = 0; i < 5; ++i) diff |= wordAt(field + 8 * i) ^ subject[i];
  return (diff & kFoldMask) == 0;
}

static_assert(userField::Handle.width == 40 && userField::RealName.width == 40 && userField::Password.width == 8 &&
              userField::VoicePhone.width == 12 && userField::DataPhone.width == 12);

// False only for an account that no test can match; evaluated without
// early exits, so that the usual answer costs no mispredicted branch.
bool mayMatch(const CompactSubject& s, const UserRecord& account) {
  const auto& r = account.bytes;
  const PhoneWords voice = phoneWords(wholeField(r, userField::VoicePhone).data());
  const PhoneWords data = phoneWords(wholeField(r, userField::DataPhone).data());
  const PhoneWords subjectVoice{s.voiceHead, s.voiceTail}, subjectData{s.dataHead, s.dataTail};
  // Each test as a 0 or 1 bit, so that | and & combine bits, not truths.
  const unsigned voiceHit = unsigned(samePhoneBytes(voice, subjectVoice)) | unsigned(samePhoneBytes(data, subjectVoice));
  const unsigned dataHit = unsigned(samePhoneBytes(voice, subjectData)) | unsigned(samePhoneBytes(data, subjectData));
  const unsigned phone = (unsigned(s.voiceShared) & voiceHit) | (unsigned(s.dataShared) & dataHit);
  const uint64_t password = wordAt(wholeField(r, userField::Password).data());
  const unsigned handle = unsigned(nearFolded(wholeField(r, userField::Handle).data(), s.handle));
  const unsigned name = unsigned(nearFolded(wholeField(r, userField::RealName).data(), s.realName));
  const unsigned samePassword = unsigned(((password ^ s.password) & kFoldMask) == 0);
  return ((unsigned(s.handles) & handle) | (unsigned(s.names) & name) | (unsigned(s.phones) & phone) |
          (unsigned(s.passwords) & samePassword)) != 0;
}

}  // namespace

// Copies the reasons, the number and the Handle as stored.
void addMatch(MatchList& list, DupeMatch entry, int32_t p, std::string_view handle) {
  entry.userNumber = p;
  std::memcpy(entry.handle.data(), handle.data(), std::min(handle.size(), entry.handle.size()));
  list.push_back(entry);
}


// Copies the subject's record and upper-cases the three folded fields.
SubjectKey makeSubjectKey(const UserRecord& subject) {
  SubjectKey key{subject};
  for (FieldSpec f : {userField::Handle, userField::RealName, userField::Password})
    setField(key.folded.bytes, f, upperCase(wholeField(subject.bytes, f)));
  return key;
}

// The five tests in their fixed order, each only when its switch is on.
bool compareAccounts(const ScanRules& rules, const SubjectKey& subject, const ComparedFields& account,
                     DupeMatch& entry, ReasonCounters& counters) {
  const BoardSettings& config = rules.config;
  Marks marks;
  const UserRecord& s = subject.folded;
  if (config.checkHandles &&
      equalFolded<userField::Handle.width>(account.handle, wholeField(s.bytes, userField::Handle))) {
    entry.reasons |= kSameHandle;
    countOne(counters.sameHandle);
    marks.matched = true;
  }
  if (config.checkNames &&
      equalFolded<userField::RealName.width>(account.realName, wholeField(s.bytes, userField::RealName))) {
    entry.reasons |= kSameName;
    countOne(counters.sameName);
    marks.matched = true;
  }
  if (config.checkPhones) {
    // The exempt mark set by the voice phone also holds for the data phone.
    testPhone(rules, subject, account.voicePhone, marks, entry, counters);
    testPhone(rules, subject, account.dataPhone, marks, entry, counters);
  }
  if (config.checkPasswords &&
      equalFolded<userField::Password.width>(account.password, wholeField(s.bytes, userField::Password))) {
    entry.reasons |= kSamePassword;
    countOne(counters.samePassword);
    marks.matched = true;
  }
  return marks.matched;
}

// One pass over the file in large blocks from its start.
ScanResult scanUserFile(FileSystem& fs, File& userFile, const ScanRules& rules, ScanSubject subject,
                        const ScanProgress& progress) {
  ScanResult out;
  const SubjectKey key = makeSubjectKey(*subject.record);
  const CompactSubject filter = compactSubject(rules.config, compactAccount(*subject.record));
  const uint64_t size = fileSize(fs, userFile);
  const int32_t n = userCount(size);
  if (progress.started) progress.started(n);

  // Room for the whole file and one partial record when it is small.
  const size_t blockRecords = std::clamp<size_t>(size_t(n) + 1, 1, kBlockRecords);
  std::vector<UserRecord> block(blockRecords);
  char* base = reinterpret_cast<char*>(block.data());
  const size_t blockBytes = blockRecords * kUserRecordSize;

  int32_t p = 0;
  int32_t reportAt = 1;
  uint64_t offset = 0;
  bool lookedAgain = false;
  for (;;) {
    size_t have = readAt(fs, userFile, offset, base, blockBytes);
    bool torn = false;
    if (have % kUserRecordSize != 0 && !lookedAgain) {
      // A host append may be under way: after a short pause the record is
      // read on to its end.  Only a record that is still partial then is
      // an error; one begun after this look is an account still being
      // added, not part of this scan.
      lookedAgain = true;
      const size_t partial = have / kUserRecordSize;
      pauseUs(kAppendPauseUs);
      have += readAt(fs, userFile, offset + have, base + have, blockBytes - have);
      torn = have % kUserRecordSize != 0 && have / kUserRecordSize == partial;
    }
    offset += have;
    const size_t whole = have / kUserRecordSize;
    for (size_t i = 0; i < whole; ++i) {
      const UserRecord& account = block[i];
      ++p;
      if (p >= reportAt && progress.reached) reportAt = progress.reached(p, n);
      if (!mayMatch(filter, account) || p == subject.userNumber) continue;
      const ComparedFields fields = comparedFields(account);
      if (fields.level <= 0) continue;
      DupeMatch entry;
      if (compareAccounts(rules, key, fields, entry, out.counters)) {
        addMatch(out.matches, entry, p, fields.handle);
        if (progress.matched) progress.matched(int32_t(out.matches.size()));
      }
    }
    if (torn) {
      // Part of a record at the end of the file is what the file holds; a
      // read that stops short of the end is a failing read.
      if (offset >= size) throw partialUserFile(userFile.path, offset);
      throw IoError{"reading", userFile.path, EIO};
    }
    if (have < blockBytes) break;
  }
  return out;
}

}  // namespace twin
