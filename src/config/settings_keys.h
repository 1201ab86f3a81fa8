// The keys of TWINWARD.CFG: one row each, read by the programs' reader
// and explained by twinhost check.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "config/board_settings.h"

namespace twin {

// What a key's value is and what it sets.
enum class SettingKind {
  Switch,      // off only for exactly NO
  Restrict,    // a number: phone matches from which numbers go to RESTRICT.CBV
  TwitCount,   // a number: matches from which twitting starts
  Exempt,      // a number, its low 16 bits: the security level never twitted
  SysopMail,   // YES, LIST or NO
  AllowPhone,  // a phone number, its first 12 characters, up to 25 lines
  Similar,     // a score from 0 to 1
  SetLevel,    // twitting's security level, its low 16 bits
  SetCredits,  // twitting's credits
  SetFlagOn,   // a letter A to Z right after the "="
  SetFlagOff,
  SetExtra,    // twitting's extra text, as written
};

// Which programs read a key: the lister takes the comparisons, RESTRICT=
// and ALLOWPHONE= only.
enum class SettingReaders { Both, CheckerOnly };

struct SettingKey {
  std::string_view key;  // as written before the value, "=" included
  SettingKind kind;
  SettingReaders readers;
  std::string_view what;       // twinhost check's words for what it sets
  std::string_view byDefault;  // a value that acts as the line left out; empty: none
  bool BoardSettings::*onOff = nullptr;     // Switch: the setting it turns
  int32_t BoardSettings::*count = nullptr;  // Restrict, TwitCount: the number it sets
  int extra = 0;                            // SetExtra: 1 to 8
};

// Every key the programs know, the start-up keys first.
std::span<const SettingKey> settingKeys();

// The row of a key (as splitKeyValue gives it); nullptr for an unknown key.
const SettingKey* findSettingKey(std::string_view key);

// Whether every line of the key counts (ALLOWPHONE=, SET...), not only the
// last.
bool everyLineCounts(const SettingKey& k);

// The flag a SETTWITFLAGON=/SETTWITFLAGOFF= value names: a letter A to Z
// right after the "="; nothing for any other value.
std::optional<char> flagLetter(std::string_view value);

}  // namespace twin
