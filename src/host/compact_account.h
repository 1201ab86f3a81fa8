// The five compared fields of an account (handle, real name, phones,
// password) and its level: as views into its record, or as a compact copy
// for keeping many accounts in memory.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "host/user_file.h"

namespace twin {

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

}  // namespace twin
