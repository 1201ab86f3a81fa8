/*
 * Describes the keys of TWINWARD.CFG in one constant table and answers questions about them. A
 * caller walks the rows through settingKeys or looks one up with findSettingKey, then uses its
 * kind, with everyLineCounts and flagLetter, to decide how a line's value is taken. The table
 * holds no settings itself: where a row has a member pointer, the caller applies it to its own
 * BoardSettings.
 */
#include "config/settings_keys.h"

namespace twin {

namespace {

using K = SettingKind;
using R = SettingReaders;
using C = BoardSettings;

// A row fills at most one member pointer: onOff for a switch, count for RESTRICT= and the twit
// counts. Kinds without either need their own handling by kind. The SETEXTRA rows pass two nullptr
// values just to reach the slot number at the end.
constexpr SettingKey kKeys[] = {
    {"HANDLES=", K::Switch, R::Both, "handle comparison", "YES", &C::checkHandles},
    {"NAMES=", K::Switch, R::Both, "real-name comparison", "YES", &C::checkNames},
    {"PHONE=", K::Switch, R::Both, "phone comparison", "YES", &C::checkPhones},
    {"PASSWORDS=", K::Switch, R::Both, "password comparison", "YES", &C::checkPasswords},
    {"TWITALL=", K::Switch, R::CheckerOnly, "twitting of the matching accounts", "NO", &C::twitAll},
    {"RESTRICT=", K::Restrict, R::Both, "", "-1", nullptr, &C::restrictThreshold},
    {"TWITHANDLES=", K::TwitCount, R::CheckerOnly, "handles", "-1", nullptr, &C::twitHandles},
    {"TWITNAMES=", K::TwitCount, R::CheckerOnly, "real names", "-1", nullptr, &C::twitNames},
    {"TWITPHONE=", K::TwitCount, R::CheckerOnly, "phones", "-1", nullptr, &C::twitPhone},
    {"TWITPASSWORDS=", K::TwitCount, R::CheckerOnly, "passwords", "-1", nullptr, &C::twitPasswords},
    {"TWITEXEMPTSL=", K::Exempt, R::CheckerOnly, "", "32767"},
    {"SYSOPMAILONLY=", K::SysopMail, R::CheckerOnly, "", ""},
    {"ALLOWPHONE=", K::AllowPhone, R::Both, "", ""},
    {"SIMILAR=", K::Similar, R::CheckerOnly, "", "0"},
    {"SETTWITSL=", K::SetLevel, R::CheckerOnly, "security level", ""},
    {"SETTWITCREDITS=", K::SetCredits, R::CheckerOnly, "credits", ""},
    {"SETTWITFLAGON=", K::SetFlagOn, R::CheckerOnly, "on", ""},
    {"SETTWITFLAGOFF=", K::SetFlagOff, R::CheckerOnly, "off", ""},
    {"SETEXTRA1=", K::SetExtra, R::CheckerOnly, "1", "", nullptr, nullptr, 1},
    {"SETEXTRA2=", K::SetExtra, R::CheckerOnly, "2", "", nullptr, nullptr, 2},
    {"SETEXTRA3=", K::SetExtra, R::CheckerOnly, "3", "", nullptr, nullptr, 3},
    {"SETEXTRA4=", K::SetExtra, R::CheckerOnly, "4", "", nullptr, nullptr, 4},
    {"SETEXTRA5=", K::SetExtra, R::CheckerOnly, "5", "", nullptr, nullptr, 5},
    {"SETEXTRA6=", K::SetExtra, R::CheckerOnly, "6", "", nullptr, nullptr, 6},
    {"SETEXTRA7=", K::SetExtra, R::CheckerOnly, "7", "", nullptr, nullptr, 7},
    {"SETEXTRA8=", K::SetExtra, R::CheckerOnly, "8", "", nullptr, nullptr, 8},
};

}  // namespace

// The span views the constant table, so it stays valid for the whole run.
std::span<const SettingKey> settingKeys() { return kKeys; }

// Compares exactly, case and "=" included: "NAMES=" is found, "names=" and "NAMES" are not.
const SettingKey* findSettingKey(std::string_view key) {
  for (const SettingKey& k : kKeys)
    if (k.key == key) return &k;
  return nullptr;
}

bool everyLineCounts(const SettingKey& k) {
  switch (k.kind) {
    case K::AllowPhone:
    case K::SetLevel:
    case K::SetCredits:
    case K::SetFlagOn:
    case K::SetFlagOff:
    case K::SetExtra: return true;
    // For these kinds a later line replaces an earlier one. A new kind whose lines add up needs a
    // case above, or it will be reported as last line wins.
    default: return false;
  }
}

// Looks at the first character only: "AB" names A, while " A" and "a" name nothing. Lower case
// works in the file because splitKeyValue upper-cases the value first.
std::optional<char> flagLetter(std::string_view value) {
  if (value.empty() || value[0] < 'A' || value[0] > 'Z') return std::nullopt;
  return value[0];
}

}  // namespace twin
