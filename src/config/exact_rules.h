// The exact rules on compact copies of accounts: what the settings count
// as the same handle, real name, phone or password, and the reasons two
// accounts match.  The scan, the lister and the near-duplicate engine all
// decide an exact match here.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "config/board_settings.h"
#include "host/compact_account.h"
#include "kit/text.h"

namespace twin {

// Why two accounts match, one bit a reason; a mask of them (ReasonMask) is
// what every list of matches keeps.
enum ReasonBit : uint8_t { kSameHandle = 1, kSameName = 2, kSamePhone = 4, kSamePassword = 8 };
using ReasonMask = uint8_t;
constexpr ReasonMask kAllReasons = kSameHandle | kSameName | kSamePhone | kSamePassword;

// Eight bytes of a field as one word.
inline uint64_t wordAt(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// A 12-byte phone field as one 64-bit and one 32-bit word.
struct PhoneWords {
  uint64_t first = 0;
  uint32_t last = 0;
};

inline PhoneWords phoneWords(const char* field) {
  PhoneWords w{wordAt(field), 0};
  std::memcpy(&w.last, field + 8, sizeof w.last);
  return w;
}

// The phone fields are equal byte for byte.
inline bool samePhoneBytes(PhoneWords a, PhoneWords b) { return ((a.first ^ b.first) | (a.last ^ b.last)) == 0; }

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

CompactSubject compactSubject(const BoardSettings& config, const CompactAccount& subject);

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

}  // namespace twin
