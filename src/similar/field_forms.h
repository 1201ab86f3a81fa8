// The forms in which the near-duplicate engine compares the fields of two
// accounts, and what one comparison finds.  Host texts are code page 437
// bytes; only the letters a to z are folded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace twin {

// Which field a piece of evidence is about.
enum class EvidenceField : uint8_t { Handle, RealName, VoicePhone, DataPhone, Password };

// What links the two values.
enum class EvidenceKind : uint8_t {
  Exact,
  SameDigits,
  VoiceData,
  AreaCode,
  OtherAreaCode,
  OneDigit,
  SwappedDigits,
  SameName,
  MiddleName,
  Nickname,
  Initial,
  NameTypo,
  SoundsAlike,
  OtherGivenName,
  HandleFolded,
  HandleTypo,
  PasswordCase,
  PasswordTrailingDigit,
  PasswordOneChar,
  NamePart,  // a name of one word against one part of a longer name
};

// The phone's digits, a leading 1 of eleven dropped; empty when it has
// fewer than seven (no evidence either way).
std::string phoneDigits(std::string_view value);

// How two phones' digits (each from phoneDigits, not empty) relate.
std::optional<EvidenceKind> comparePhones(std::string_view a, std::string_view b);

// A real name in parts: words of letters (a to z upper-cased, bytes above
// 0x7F kept), titles and suffixes dropped, "SMITH, ROBERT" read as Robert
// Smith.  A name of one word is a surname alone.
struct NameForm {
  std::string given;
  std::vector<std::string> middles;
  std::string surname;
  bool reversible = false;  // two words and no comma: either may be the surname
  // The nickname table's families of the given name and of the surname,
  // when looked up ahead (null: compareNames looks them up).
  const std::vector<uint16_t>* givenFamilies = nullptr;
  const std::vector<uint16_t>* surnameFamilies = nullptr;
};

// The parts of a real name; an empty surname when the name has no word.
NameForm nameForm(std::string_view value);

// How two names relate; both have a surname.  swapped is set when the link
// holds with the given name and surname of one of them exchanged: of the
// second name when it could be read either way round, else of the first.
// A link may hold between a name and one of its joined readings (two
// neighbouring words joined: "Amber Black Well" read as Amber Blackwell);
// joinedA or joinedB is then the first of the two words joined (0 the
// given name), else -1.  extraTypo is set when the link also needs a
// typing error that its kind does not say: in both given name and surname
// for a typo, in the one part for a name part.
struct NameLink {
  EvidenceKind kind = EvidenceKind::SameName;
  bool swapped = false;
  bool extraTypo = false;
  int8_t joinedA = -1, joinedB = -1;
};
std::optional<NameLink> compareNames(const NameForm& a, const NameForm& b);

// The name with its words at and at + 1 joined into one (words counted
// from the given name, as the name is read).
NameForm joinedName(const NameForm& n, size_t at);

// The places at which joining two words of the name makes a reading worth
// a blocking key: both words of two letters or more.
std::vector<size_t> keyedJoins(const NameForm& n);

// A name form with given name and surname exchanged.
NameForm swappedName(const NameForm& n);

// The name form with the families of its given name and surname looked up.
void lookUpFamilies(NameForm& n);

// A handle folded for comparing: a to z upper-cased, separators dropped, a
// trailing number dropped, look-alike digits read as letters (0 O, 1 I L,
// 3 E, 4 A, 5 S, 7 T; L read as I too); empty when fewer than three
// letters remain.
std::string foldHandle(std::string_view value);

// A handle folded as foldHandle does but keeping its trailing number:
// "Red_326" and "r3d326" are both RED326.  Empty when foldHandle is.
std::string foldHandleWhole(std::string_view value);

// How two folded handles (not empty) relate.
std::optional<EvidenceKind> compareHandles(std::string_view a, std::string_view b);

// How two upper-cased passwords (not empty) relate: equal, equal but for a
// trailing number, or one edit apart.
std::optional<EvidenceKind> comparePasswords(std::string_view a, std::string_view b);

// The trailing digits of a text dropped, when something remains.
std::string_view withoutTrailingDigits(std::string_view s);

}  // namespace twin
