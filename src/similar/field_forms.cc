#include "similar/field_forms.h"

#include <algorithm>
#include <array>

#include "similar/given_names.h"
#include "similar/text_distance.h"

namespace twin {
namespace {

// A to Z after folding a to z; bytes above 0x7F count as letters too.
bool isLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || c >= 0x80; }
uint8_t upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? uint8_t(c - 32) : c; }

// Words that say nothing about the person.
bool isTitle(std::string_view w) {
  static constexpr std::array<std::string_view, 12> kTitles = {"MR", "MRS", "MS", "MISS", "DR", "JR",
                                                               "SR", "II", "III", "IV", "REV", "PROF"};
  return std::find(kTitles.begin(), kTitles.end(), w) != kTitles.end();
}

// Words that begin a surname of several words: "de Bono", "van der Berg".
bool isParticle(std::string_view w) {
  static constexpr std::array<std::string_view, 17> kParticles = {
      "DA", "DAS", "DE", "DEL", "DELLA", "DEN", "DER", "DI", "DOS", "DU", "LA", "LE", "MAC", "MC", "ST", "VAN", "VON"};
  return std::find(kParticles.begin(), kParticles.end(), w) != kParticles.end();
}

// The families of a name's given name, as looked up ahead or now.
const std::vector<uint16_t>& givenFamiliesOf(const NameForm& n) {
  return n.givenFamilies ? *n.givenFamilies : givenNameFamilies(n.given);
}

// Whether two given names share a family of the nickname table.
bool sameFamily(const std::vector<uint16_t>& fa, const std::vector<uint16_t>& fb) {
  for (uint16_t f : fa)
    if (std::binary_search(fb.begin(), fb.end(), f)) return true;
  // A formal name the table knows only as itself is its own family.
  return false;
}

// One or two typing errors, by the length of the shorter word.
bool typed(std::string_view a, std::string_view b) {
  const size_t shorter = std::min(a.size(), b.size());
  if (shorter < 3) return false;
  const int d = editDistanceUpTo(a, b, 2);
  if (d == 0) return false;
  if (d > (shorter >= 6 ? 2 : 1)) return false;
  return jaroWinkler(a, b) >= 0.85;
}

// The rank of a name link: a lower number says more.
int rank(EvidenceKind k) {
  switch (k) {
    case EvidenceKind::SameName: return 0;
    case EvidenceKind::MiddleName: return 1;
    case EvidenceKind::Nickname: return 2;
    case EvidenceKind::NameTypo: return 3;
    case EvidenceKind::Initial: return 4;
    case EvidenceKind::SoundsAlike: return 5;
    default: return 6;
  }
}

// A link of two names read in the given order, and whether it needs a
// further typing error (NameLink::extraTypo).
struct Oriented {
  EvidenceKind kind;
  bool extraTypo = false;
};

// The link of two names read in the given order.
std::optional<Oriented> compareOriented(const NameForm& a, const NameForm& b) {
  const std::string &ga = a.given, &gb = b.given;
  if (ga.empty() || gb.empty()) {
    if (ga.empty() && gb.empty() && a.surname == b.surname && a.middles == b.middles)
      return Oriented{EvidenceKind::SameName};
    // A name of one word against the surname of a longer one ("Morrison"
    // and "Grace Morrison"), as typed or with one typing error.
    const NameForm& one = ga.empty() ? a : b;
    const NameForm& more = ga.empty() ? b : a;
    if (ga.empty() == gb.empty() || !one.middles.empty()) return std::nullopt;
    if (one.surname == more.surname) return Oriented{EvidenceKind::NamePart};
    if (typed(one.surname, more.surname)) return Oriented{EvidenceKind::NamePart, true};
    return std::nullopt;
  }
  const bool givenEq = ga == gb;
  const std::vector<uint16_t>&familiesA = givenFamiliesOf(a), &familiesB = givenFamiliesOf(b);
  const bool family = !givenEq && sameFamily(familiesA, familiesB);
  const bool initial = !givenEq && (ga.size() == 1 || gb.size() == 1) && ga[0] == gb[0];
  // Two names the table knows are two names, however alike they look.
  // Under one surname a single error in a short given name counts too
  // ("Amy" and "Amz"), though it leaves little for Jaro-Winkler to match.
  auto givenTypo = [&] {
    if (givenEq || family || (!familiesA.empty() && !familiesB.empty())) return false;
    if (typed(ga, gb)) return true;
    return a.surname == b.surname && std::min(ga.size(), gb.size()) >= 3 && editDistanceUpTo(ga, gb, 1) == 1;
  };
  if (a.surname == b.surname) {
    if (givenEq)
      return Oriented{a.middles == b.middles ? EvidenceKind::SameName : EvidenceKind::MiddleName};
    if (family) return Oriented{EvidenceKind::Nickname};
    if (givenTypo()) return Oriented{EvidenceKind::NameTypo};
    if (initial) return Oriented{EvidenceKind::Initial};
    // Another given name, or an initial that is not its first letter.
    return Oriented{EvidenceKind::OtherGivenName};
  }
  if (typed(a.surname, b.surname)) {
    if (givenEq || family) return Oriented{EvidenceKind::NameTypo};
    // Typing errors in both parts ("Dansiel Jardine" and "Daniel
    // Jardnie").
    if (givenTypo()) return Oriented{EvidenceKind::NameTypo, true};
    return std::nullopt;
  }
  if ((givenEq || family) && soundex(a.surname) == soundex(b.surname) &&
      jaroWinkler(a.surname, b.surname) >= 0.7)
    return Oriented{EvidenceKind::SoundsAlike};
  return std::nullopt;
}

// The words of a name as it is read: given name, middle names, surname.
std::vector<std::string_view> wordsOf(const NameForm& n) {
  std::vector<std::string_view> w;
  if (!n.given.empty()) w.push_back(n.given);
  for (const std::string& m : n.middles) w.push_back(m);
  if (!n.surname.empty()) w.push_back(n.surname);
  return w;
}

// The number of letters of a name's words.
size_t lettersOf(const NameForm& n) {
  size_t k = n.given.size() + n.surname.size();
  for (const std::string& m : n.middles) k += m.size();
  return k;
}

// The best link of two names read as they are or with one of them the
// other way round.
std::optional<NameLink> compareReadings(const NameForm& a, const NameForm& b) {
  std::optional<NameLink> best;
  auto consider = [&best](std::optional<Oriented> o, bool swapped) {
    if (o && (!best || rank(o->kind) < rank(best->kind) ||
              (rank(o->kind) == rank(best->kind) && best->extraTypo && !o->extraTypo)))
      best = NameLink{o->kind, swapped, o->extraTypo};
  };
  consider(compareOriented(a, b), false);
  if (b.reversible || a.reversible) {
    // "Smith Robert" against "Robert Smith": the word order alone differs.
    // When both could be either way round, turning the first finds what
    // turning the second does, but for a typing error in a given name
    // under one surname: "Webb Sam" and "Sma Webb".
    if (b.reversible) consider(compareOriented(a, swappedName(b)), true);
    if (!b.reversible || (a.reversible && a.given == b.surname)) consider(compareOriented(swappedName(a), b), true);
  }
  // A swapped reading that only finds another given name says nothing.
  if (best && best->swapped && best->kind == EvidenceKind::OtherGivenName) best.reset();
  return best;
}

}  // namespace

std::string phoneDigits(std::string_view value) {
  std::string d(value.size(), '0');
  size_t n = 0;
  for (char c : value)
    if (c >= '0' && c <= '9') d[n++] = c;
  d.resize(n);
  if (d.size() == 11 && d[0] == '1') d.erase(0, 1);
  if (d.size() < 7) d.clear();
  return d;
}

std::optional<EvidenceKind> comparePhones(std::string_view a, std::string_view b) {
  if (a == b) return EvidenceKind::SameDigits;
  if (a.size() < 7 || b.size() < 7) return std::nullopt;
  if (a.substr(a.size() - 7) == b.substr(b.size() - 7))
    return (a.size() == 7) != (b.size() == 7) ? EvidenceKind::AreaCode : EvidenceKind::OtherAreaCode;
  // A number of seven digits against one with an area code: their local
  // numbers compared.
  if (a.size() != b.size()) {
    if (std::min(a.size(), b.size()) != 7) return std::nullopt;
    a = a.substr(a.size() - 7);
    b = b.substr(b.size() - 7);
  }
  // Differences must lie in the last seven digits, the local number.
  const size_t local = a.size() - 7;
  if (a.substr(0, local) != b.substr(0, local)) return std::nullopt;
  size_t first = a.size(), count = 0;
  for (size_t i = local; i < a.size(); ++i)
    if (a[i] != b[i]) {
      if (count++ == 0) first = i;
    }
  if (count == 1) return EvidenceKind::OneDigit;
  if (count == 2 && first + 1 < a.size() && a[first] == b[first + 1] && a[first + 1] == b[first] &&
      a.substr(first + 2) == b.substr(first + 2))
    return EvidenceKind::SwappedDigits;
  return std::nullopt;
}

NameForm nameForm(std::string_view value) {
  // The letters of the words, upper-cased, one word after the other in one
  // copy (on the stack for a field's length), and where each word starts:
  // word k is text[starts[k], starts[k + 1]).
  constexpr size_t kShort = 64;
  std::array<char, kShort> shortText;
  std::array<uint32_t, kShort + 2> shortStarts;
  std::string longText;
  std::vector<uint32_t> longStarts;
  char* text = shortText.data();
  uint32_t* starts = shortStarts.data();
  if (value.size() > kShort) {
    longText.resize(value.size());
    longStarts.resize(value.size() + 2);
    text = longText.data();
    starts = longStarts.data();
  }
  size_t words = 0, len = 0, wordStart = 0;
  int commaAt = -1;  // words before the first comma
  auto endWord = [&] {
    if (len > wordStart) {
      if (isTitle(std::string_view(text + wordStart, len - wordStart))) len = wordStart;
      else starts[words++] = uint32_t(wordStart);
    }
    wordStart = len;
  };
  for (char ch : value) {
    const uint8_t c = upper(uint8_t(ch));
    if (isLetter(c)) text[len++] = char(c);
    else if (c == '\'' || c == '-') continue;  // O'Brien, Smith-Jones: one word
    else {
      endWord();
      if (c == ',' && commaAt < 0) commaAt = int(words);
    }
  }
  endWord();
  starts[words] = uint32_t(len);
  auto word = [&](size_t k) { return std::string_view(text + starts[k], starts[k + 1] - starts[k]); };
  // A particle after the first word joins the word after it, as the
  // surname before a comma is joined: "Seth de Bono" is Seth DEBONO, the
  // same as "Seth Debono" and "de Bono, Seth".  The words lie one after
  // the other in text, so joining drops the start between them.
  if (commaAt < 0)
    for (size_t k = words; k-- > 1;)
      if (k + 1 < words && isParticle(word(k))) {
        std::copy(starts + k + 2, starts + words + 1, starts + k + 1);
        --words;
      }
  NameForm n;
  if (words == 0) return n;
  if (commaAt > 0 && size_t(commaAt) < words) {
    for (size_t k = 0; k < size_t(commaAt); ++k) n.surname += word(k);
    n.given = word(size_t(commaAt));
    for (size_t k = size_t(commaAt) + 1; k < words; ++k) n.middles.emplace_back(word(k));
    return n;
  }
  n.surname = word(words - 1);
  if (words >= 2) {
    n.given = word(0);
    for (size_t k = 1; k + 1 < words; ++k) n.middles.emplace_back(word(k));
    n.reversible = words == 2;
  }
  return n;
}

NameForm swappedName(const NameForm& n) {
  NameForm s = n;
  std::swap(s.given, s.surname);
  std::swap(s.givenFamilies, s.surnameFamilies);
  return s;
}

void lookUpFamilies(NameForm& n) {
  n.givenFamilies = &givenNameFamilies(n.given);
  n.surnameFamilies = &givenNameFamilies(n.surname);
}

NameForm joinedName(const NameForm& n, size_t at) {
  std::vector<std::string_view> w = wordsOf(n);
  NameForm j;
  if (at + 1 >= w.size()) return n;
  std::string joined = std::string(w[at]) + std::string(w[at + 1]);
  std::vector<std::string> words;
  for (size_t k = 0; k < w.size(); ++k) {
    if (k == at) words.push_back(joined);
    else if (k != at + 1) words.emplace_back(w[k]);
  }
  j.surname = words.back();
  if (words.size() >= 2) {
    j.given = words.front();
    j.middles.assign(words.begin() + 1, words.end() - 1);
    j.reversible = words.size() == 2;
  }
  return j;
}

std::vector<size_t> keyedJoins(const NameForm& n) {
  std::vector<size_t> at;
  const std::vector<std::string_view> w = wordsOf(n);
  if (w.size() < 3) return at;
  for (size_t k = 0; k + 1 < w.size(); ++k)
    if (w[k].size() >= 2 && w[k + 1].size() >= 2) at.push_back(k);
  return at;
}

std::optional<NameLink> compareNames(const NameForm& a, const NameForm& b) {
  std::optional<NameLink> best = compareReadings(a, b);
  if (best && rank(best->kind) <= rank(EvidenceKind::NameTypo) && !best->extraTypo) return best;
  // A space inserted into a word: the name of more words read with two
  // neighbouring words of two letters or more joined, when the letters of
  // the two names are nearly as many.
  const size_t wa = a.middles.size() + !a.given.empty(), wb = b.middles.size() + !b.given.empty();
  if (wa == wb) return best;
  const size_t la = lettersOf(a), lb = lettersOf(b);
  if ((la > lb ? la - lb : lb - la) > 2) return best;
  const bool joinA = wa > wb;
  const NameForm& more = joinA ? a : b;
  const std::vector<std::string_view> words = wordsOf(more);
  for (size_t at = 0; at + 1 < words.size(); ++at) {
    // An initial is a word of its own, not a piece of one.
    if (words[at].size() < 2 || words[at + 1].size() < 2) continue;
    const NameForm j = joinedName(more, at);
    std::optional<NameLink> link = joinA ? compareReadings(j, b) : compareReadings(a, j);
    if (!link || link->kind == EvidenceKind::OtherGivenName) continue;
    if (best && (rank(link->kind) > rank(best->kind) ||
                 (rank(link->kind) == rank(best->kind) && (link->extraTypo || !best->extraTypo))))
      continue;
    (joinA ? link->joinedA : link->joinedB) = int8_t(at);
    best = link;
  }
  return best;
}

std::string foldHandle(std::string_view value) {
  std::string s(value.size(), ' ');
  size_t n = 0;
  for (char ch : value) {
    const uint8_t c = upper(uint8_t(ch));
    if (isLetter(c) || (c >= '0' && c <= '9')) s[n++] = char(c);
  }
  s.resize(n);
  s.resize(withoutTrailingDigits(s).size());
  for (char& c : s) {
    switch (c) {
      case '0': c = 'O'; break;
      case '1': case 'L': c = 'I'; break;
      case '3': c = 'E'; break;
      case '4': c = 'A'; break;
      case '5': c = 'S'; break;
      case '7': c = 'T'; break;
      default: break;
    }
  }
  if (s.size() < 3) s.clear();
  return s;
}

std::string foldHandleWhole(std::string_view value) {
  std::string stem = foldHandle(value);
  if (stem.empty()) return stem;
  std::string s;
  for (char ch : value)
    if (isLetter(upper(uint8_t(ch))) || (ch >= '0' && ch <= '9')) s += ch;
  return stem + std::string(s.substr(withoutTrailingDigits(s).size()));
}

std::optional<EvidenceKind> compareHandles(std::string_view a, std::string_view b) {
  if (a == b) return EvidenceKind::HandleFolded;
  const size_t shorter = std::min(a.size(), b.size());
  const int d = editDistanceUpTo(a, b, 2);
  if ((d == 1 && shorter >= 4) || (d == 2 && shorter >= 7)) return EvidenceKind::HandleTypo;
  return std::nullopt;
}

std::optional<EvidenceKind> comparePasswords(std::string_view a, std::string_view b) {
  if (a == b) return EvidenceKind::PasswordCase;
  std::string_view sa = withoutTrailingDigits(a), sb = withoutTrailingDigits(b);
  if (sa == sb && sa.size() >= 3 && (sa.size() < a.size() || sb.size() < b.size()))
    return EvidenceKind::PasswordTrailingDigit;
  if (std::min(a.size(), b.size()) >= 4 && editDistanceUpTo(a, b, 1) == 1) return EvidenceKind::PasswordOneChar;
  return std::nullopt;
}

std::string_view withoutTrailingDigits(std::string_view s) {
  size_t end = s.size();
  while (end > 0 && s[end - 1] >= '0' && s[end - 1] <= '9') --end;
  return end == 0 ? s : s.substr(0, end);
}

}  // namespace twin
