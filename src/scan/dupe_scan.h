// The duplicate scan: one account, the subject, against every other active
// account of USERFILE.DAT in one sequential pass.  The scan computes; the
// programs show its progress through the callbacks they pass.
#pragma once

#include <cstdint>
#include <array>
#include <cstring>
#include <functional>
#include <string_view>

#include "config/checker_config.h"
#include "host/user_file.h"
#include "kit/text.h"
#include "platform/files.h"
#include "scan/match_list.h"

namespace twin {

// What decides a comparison: the settings, and whether an allowed phone
// (ALLOWPHONE=) exempts a shared one (the checker) or not (the lister).
struct ScanRules {
  const CheckerConfig& config;
  bool allowedPhones = false;
};

struct ScanSubject {
  int32_t userNumber = 0;
  const UserRecord* record = nullptr;
};

// The scan's reports as it goes; each may be empty.  started comes once the
// file is open and measured; reached before a record is compared (with the
// records of the file at the start), first before record 1, then before
// the first record numbered at least what the last call returned (so a
// figure that changes every few thousand records costs nothing between);
// matched after each match with the number found so far.
struct ScanProgress {
  std::function<void(int32_t recordCount)> started;
  std::function<int32_t(int32_t recordNumber, int32_t recordCount)> reached;
  std::function<void(int32_t found)> matched;
};

struct ScanResult {
  MatchList matches;
  ReasonCounters counters;
};

// The fields the comparison reads, whole as stored, and the level.
struct ComparedFields {
  std::string_view handle, realName, voicePhone, dataPhone, password;
  int16_t level = 0;
};

ComparedFields comparedFields(const UserRecord& rec);

// A copy of the compared fields of one account, about a tenth of its
// record, for keeping many accounts in memory.
struct CompactAccount {
  std::array<char, 112> text{};  // handle, real name, voice, data, password
  int16_t level = 0;
};

CompactAccount compactAccount(const UserRecord& rec);
// A record holding the copied fields and level, every other byte zero.
UserRecord recordOf(const CompactAccount& account);

// Views into the copy, in the widths of the record's fields (inline: the
// lister takes them for every pair of a group).
inline ComparedFields comparedFields(const CompactAccount& c) {
  const char* t = c.text.data();
  return ComparedFields{std::string_view(t, 40), std::string_view(t + 40, 40), std::string_view(t + 80, 12),
                        std::string_view(t + 92, 12), std::string_view(t + 104, 8), c.level};
}

// The subject as the tests compare against it: a copy of its record whose
// Handle, RealName and Password are upper-cased (a..z only) once per scan.
struct SubjectKey {
  UserRecord folded;
};

// Builds the comparison form of the subject's record.
SubjectKey makeSubjectKey(const UserRecord& subject);

// The subject for comparing many compact copies under the lister's rules
// (no phone is exempt): its folded fields as words, which of its phones
// can be shared (those not blank) and the switches.
struct CompactSubject {
  std::array<uint64_t, 5> handle{}, realName{};
  uint64_t password = 0;
  uint64_t voiceHead = 0, dataHead = 0;  // a phone's first eight bytes,
  uint32_t voiceTail = 0, dataTail = 0;  // then its last four
  bool voiceShared = false, dataShared = false;
  bool handles = false, names = false, phones = false, passwords = false;
};

CompactSubject compactSubject(const CheckerConfig& config, const CompactAccount& subject);

// The reasons that compareAccounts finds for the account under
// the lister's rules; it counts nothing.  Inline: the lister runs it for
// every pair of a group.
inline ReasonMask compactReasons(const CompactSubject& s, const CompactAccount& account) {
  const char* t = account.text.data();
  auto word = [t](size_t at) {
    uint64_t w;
    std::memcpy(&w, t + at, 8);
    return w;
  };
  auto tail = [t](size_t at) {
    uint32_t w;
    std::memcpy(&w, t + at, 4);
    return w;
  };
  auto sameFolded = [&word](size_t at, const std::array<uint64_t, 5>& folded) {
    for (size_t i = 0; i < 5; ++i) {
      const uint64_t w = word(at + 8 * i);
      if (w != folded[i] && foldWord(w) != folded[i]) return false;
    }
    return true;
  };
  ReasonMask reasons = 0;
  if (s.handles && sameFolded(0, s.handle)) reasons |= kSameHandle;
  if (s.names && sameFolded(40, s.realName)) reasons |= kSameName;
  if (s.phones) {
    const uint64_t voiceHead = word(80), dataHead = word(92);
    const uint32_t voiceTail = tail(88), dataTail = tail(100);
    const bool voice = voiceHead == s.voiceHead && voiceTail == s.voiceTail;
    const bool data = dataHead == s.dataHead && dataTail == s.dataTail;
    const bool crossVoice = voiceHead == s.dataHead && voiceTail == s.dataTail;
    const bool crossData = dataHead == s.voiceHead && dataTail == s.voiceTail;
    if ((s.voiceShared && (voice || crossData)) || (s.dataShared && (data || crossVoice))) reasons |= kSamePhone;
  }
  if (s.passwords) {
    const uint64_t w = word(104);
    if (w == s.password || foldWord(w) == s.password) reasons |= kSamePassword;
  }
  return reasons;
}

// Runs the tests of one account against the subject, in their fixed order;
// sets the reasons on entry and adds to counters (each reason at most once
// per account).  True when the account matched.
bool compareAccounts(const ScanRules& rules, const SubjectKey& subject, const ComparedFields& account,
                     DupeMatch& entry, ReasonCounters& counters);

// Adds account p, whose reasons entry holds, to the list with its number
// and its Handle as stored.
void addMatch(MatchList& list, DupeMatch entry, int32_t p, std::string_view handle);

// Scans the open USERFILE.DAT from its first record for the subject's
// duplicates.  The whole records before an incomplete last one are still
// compared before the read is reported as failed.
ScanResult scanUserFile(FileSystem& fs, File& userFile, const ScanRules& rules, ScanSubject subject,
                        const ScanProgress& progress);

}  // namespace twin
