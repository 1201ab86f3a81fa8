// The comparison rules as one table: each row is two accounts, the settings
// and the reasons the comparison finds.  It drives the scan's comparison
// (dupe_scan_test.cc) and the lister's index, whose candidates must be
// exactly the accounts the comparison matches (dupe_index_test.cc).
#pragma once

#include <ostream>

#include "config/board_settings.h"
#include "support/board.h"

namespace twin::test {

// The comparisons TWINWARD.CFG leaves on.
struct Switches {
  bool handles = true, names = true, phones = true, passwords = true;
};

struct ScanCase {
  const char* name;
  TestUser subject;
  TestUser other;
  Reasons want{};
  Switches on{};
  const char* allowed = "";   // one ALLOWPHONE= value, "" for none
  bool checkerRules = true;   // allowed phones exempt (the checker); false: the lister
};

// Names a case by its name alone (GoogleTest would print its raw bytes).
inline void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

inline const TestUser kAlice{"Alice", "Alice Smith", "555-1111", "555-2222", "SECRET"};
inline const TestUser kBob{"Bob", "Bob Jones", "555-3333", "555-4444", "OTHER"};

// Bob with some fields replaced (a null pointer keeps Bob's).
inline TestUser bobWith(const char* handle, const char* name, const char* voice, const char* data,
                        const char* password, int16_t level = 10) {
  TestUser u = kBob;
  if (handle) u.handle = handle;
  if (name) u.realName = name;
  if (voice) u.voicePhone = voice;
  if (data) u.dataPhone = data;
  if (password) u.password = password;
  u.securityLevel = level;
  return u;
}

inline const ScanCase kScanCases[] = {
    {.name = "NothingShared", .subject = kAlice, .other = kBob},
    {.name = "HandleCaseOfAtoZIsIgnored", .subject = kAlice, .other = bobWith("aLICE", 0, 0, 0, 0),
     .want = {.handle = true}},
    {.name = "HandleInnerSpaceCounts", .subject = {"Big Al", "", "1", "2", "x"},
     .other = {"Big  Al", "n", "3", "4", "y"}},
    {.name = "AccentedCaseIsNotFolded", .subject = {"\x81" "ber", "", "1", "2", "x"},
     .other = {"\x9a" "BER", "n", "3", "4", "y"}},
    {.name = "AccentedSameByteMatches", .subject = {"\x81" "ber", "", "1", "2", "x"},
     .other = {"\x81" "BER", "n", "3", "4", "y"}, .want = {.handle = true}},
    {.name = "BlankRealNamesMatch", .subject = {"A", "", "1", "2", "x"}, .other = {"B", "", "3", "4", "y"},
     .want = {.name = true}},
    {.name = "BlankPhonesDoNotMatch", .subject = {"A", "a", "", "", "p"}, .other = {"B", "b", "", "", "q"}},
    {.name = "PhonesCompareWholeFields", .subject = kAlice, .other = bobWith(0, 0, " 555-1111", 0, 0)},
    {.name = "PasswordCaseIsIgnored", .subject = kAlice, .other = bobWith(0, 0, 0, 0, "secret"),
     .want = {.password = true}},
    {.name = "EmptyPasswordsMatch", .subject = {"A", "n1", "1", "2", ""}, .other = {"B", "n2", "3", "4", ""},
     .want = {.password = true}},
    {.name = "VoiceEqualsSubjectsData", .subject = kAlice, .other = bobWith(0, 0, "555-2222", 0, 0),
     .want = {.phone = true}},
    {.name = "DataEqualsSubjectsVoice", .subject = kAlice, .other = bobWith(0, 0, 0, "555-1111", 0),
     .want = {.phone = true}},
    {.name = "BlankVoiceOfSubjectLeavesItsDataShared", .subject = {"A", "a", "", "555-1111", "p"},
     .other = bobWith(0, 0, "555-1111", 0, 0), .want = {.phone = true}},
    {.name = "BothPhonesSharedCountOnce", .subject = kAlice, .other = bobWith(0, 0, "555-1111", "555-2222", 0),
     .want = {.phone = true}},
    {.name = "AllowedVoiceExemptsSharedData", .subject = kAlice,
     .other = bobWith(0, 0, "555-1111", "555-2222", "secret"), .want = {.password = true},
     .allowed = "555-1111"},
    {.name = "AllowedDataPhone", .subject = kAlice, .other = bobWith(0, 0, 0, "555-2222", 0),
     .allowed = "555-2222"},
    {.name = "UnsharedAllowedVoiceExemptsNothing", .subject = kAlice,
     .other = bobWith(0, 0, "555-9999", "555-2222", 0), .want = {.phone = true}, .allowed = "555-9999"},
    {.name = "ListerIgnoresAllowedPhones", .subject = kAlice, .other = bobWith(0, 0, "555-1111", "555-2222", 0),
     .want = {.phone = true}, .allowed = "555-1111", .checkerRules = false},
    {.name = "SwitchesOffDecideNothing", .subject = kAlice, .other = kAlice,
     .on = {.handles = false, .names = false, .phones = false, .passwords = false}},
    {.name = "SwitchedOffHandleAlone", .subject = kAlice, .other = bobWith("Alice", 0, 0, 0, 0),
     .on = {.handles = false}},
    {.name = "SwitchedOffPhoneAlone", .subject = kAlice, .other = bobWith(0, 0, "555-1111", 0, 0),
     .on = {.phones = false}},
    {.name = "PhonesOffOnly", .subject = kAlice, .other = kAlice,
     .want = {.handle = true, .name = true, .password = true}, .on = {.phones = false}},
    {.name = "EverythingShared", .subject = kAlice, .other = kAlice,
     .want = {.handle = true, .name = true, .phone = true, .password = true}},
    // The comparison does not look at levels; the scans skip inactive
    // accounts (level 0 or below) as others, never as the subject.
    {.name = "InactiveOther", .subject = kAlice, .other = bobWith("Alice", 0, 0, 0, 0, 0),
     .want = {.handle = true}},
    {.name = "NegativeOther", .subject = kAlice, .other = bobWith("Alice", 0, 0, 0, 0, -3),
     .want = {.handle = true}},
    {.name = "NegativeSubjectStillFinds", .subject = bobWith("Alice", 0, 0, 0, 0, -3), .other = kAlice,
     .want = {.handle = true}},
};

// The settings of a case.
inline BoardSettings configOf(const ScanCase& c) {
  BoardSettings config;
  config.checkHandles = c.on.handles;
  config.checkNames = c.on.names;
  config.checkPhones = c.on.phones;
  config.checkPasswords = c.on.passwords;
  if (*c.allowed) config.allowedPhones[3] = c.allowed;
  return config;
}

}  // namespace twin::test
