#include "similar/similar_engine.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <initializer_list>
#include <bit>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <unordered_map>

#include "kit/text.h"
#include "platform/parts.h"
#include "similar/given_names.h"
#include "similar/text_distance.h"
#include "similar/value_sort.h"

namespace twin {
namespace {

// How far the score's midpoint lies above log2 N: a pair among the N^2 / 2
// of the board is one caller with odds of about 1 in 2^5 N.
constexpr double kScoreOffset = 5.0;
// The weight of two names that share a surname under other given names:
// relatives, more likely than one caller.
constexpr double kOtherGivenWeight = -12.0;
// A board counts as at least this many accounts: on a small board every
// value is rare, which says little.
constexpr double kLeastBoard = 1000.0;
// How often a second account shows a typing error in the given name under
// the same surname (an error in the surname: agreement()).
constexpr double kGivenTypoAgreement = 0.3;
// How often a second account shows a typing error beyond what its name
// link says (in both parts, or in the one part kept): seldom, and a near
// part is held by chance several times as often as the same part.
constexpr double kExtraTypoAgreement = 0.1;
// How often a second account shows its handle's number one character
// off, the words kept (an error in the words: agreement()): seldom, and
// strangers of the same common words hold such numbers by the dozen.
constexpr double kNumberTypoAgreement = 0.02;
// How many times the numbers a phone key of two neighbouring digits open
// holds a local number's key of three open holds.
constexpr uint32_t kShortNearWidth = 10;
// A field counts as linked from this weight on; each linked field beyond
// the first adds kFurtherField.  The weights of the weak kinds are what
// they say alone, where nothing else agrees; two fields that agree by
// chance are the product of two small chances, which the plain sum of
// those weights leaves far too low.
constexpr double kLinkedField = 2.0;
constexpr double kFurtherField = 6.0;

// What a blocking key is made of; the tag stands in the key's top five bits.
enum KeyTag : uint64_t {
  kPhoneDigits = 1,  // up to 31 tags
  kPhoneLocal,
  kPhoneNear,
  kNameFull,
  kNameGiven,
  kNameFamily,
  kNameFamilySound,
  kNameInitial,
  kNameSound,
  kHandleFolded,
  kHandleNear,
  kPasswordUpper,
  kPasswordStem,
  kPasswordNear,
  kNameNear,
  kGivenCount,    // counted only: how common a given name is
  kSurnameCount,  // counted only: how common a surname is
  kHandleWhole,   // a folded handle with its trailing number
  kHandlePrefix,  // a folded handle with the first two digits of its number
  kPhoneShortNear,  // a local number with three digits open
};

constexpr int kTagShift = 59;
constexpr int kBucketBits = 6;
constexpr int kBucketShift = kTagShift - kBucketBits;
constexpr size_t kBuckets = size_t(1) << kBucketBits;

// The most accounts a key may join into pairs: a value shared more widely
// is common, and says too little to be worth the pairs.
size_t blockCap(uint64_t key) {
  switch (key >> kTagShift) {
    case kGivenCount:
    case kSurnameCount:
      return 0;
    // A near value or a name part many share weighs next to nothing (the
    // weights fall with the square of the holders).
    case kPhoneNear:
    case kPhoneShortNear:
    case kNameInitial:
    case kNameSound:
    case kNameFamilySound:
    case kHandleNear:
    case kPasswordNear:
    case kNameNear:
    case kHandleWhole:  // the stem's key takes the rest
    case kHandlePrefix:
      return 12;
    case kNameFull:
    case kNameGiven:
    case kNameFamily:
      return 32;
    case kPhoneDigits:
    case kHandleFolded:
      return 32;
    default:
      return 256;
  }
}

// Hashes the joined pieces of a text under a tag (FNV-1a, then an
// avalanche), without joining them; a piece may leave out one byte (skip),
// as the one-deletion forms do.
struct KeyPiece {
  std::string_view text;
  size_t skip = std::string_view::npos;
};

uint64_t keyHash(KeyTag tag, std::initializer_list<KeyPiece> pieces) {
  uint64_t h = 0xCBF29CE484222325ull ^ (tag * 0x9E3779B97F4A7C15ull);
  for (const KeyPiece& p : pieces)
    for (size_t i = 0; i < p.text.size(); ++i)
      if (i != p.skip) h = (h ^ uint8_t(p.text[i])) * 0x100000001B3ull;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return (uint64_t(tag) << kTagShift) | (h & ((uint64_t(1) << kTagShift) - 1));
}

uint64_t keyHash(KeyTag tag, std::string_view s) { return keyHash(tag, {KeyPiece{s}}); }

// The compared fields of one account in their compared forms.
// A text of at most 15 bytes held in place (a phone's digits, a
// password: fields of 12 and 8 bytes), so that an account's forms take
// fewer of the processor's cache lines than a string each would.
struct ShortText {
  std::array<char, 15> bytes{};
  uint8_t length = 0;

  ShortText() = default;
  explicit ShortText(std::string_view s) : length(uint8_t(std::min(s.size(), sizeof bytes))) {
    std::copy_n(s.data(), length, bytes.data());
  }
  operator std::string_view() const { return std::string_view(bytes.data(), length); }
  size_t size() const { return length; }
  bool empty() const { return length == 0; }
};

struct Forms {
  ShortText voice, data;  // digits
  NameForm name;
  std::string handle;       // folded
  std::string handleWhole;  // folded, its trailing number kept
  ShortText password;  // upper-cased
  ShortText typedNumber;  // a number with one letter in it, as typed (typedNumberOf)
};

// A field's value: the field without its trailing spaces.
std::string_view fieldText(const CompactAccount& c, size_t at, size_t width) {
  return withoutTrailingSpaces(std::string_view(c.text.data() + at, width));
}

std::string_view handleOf(const CompactAccount& c) { return fieldText(c, 0, 40); }
std::string_view realNameOf(const CompactAccount& c) { return fieldText(c, 40, 40); }
std::string_view voiceOf(const CompactAccount& c) { return fieldText(c, 80, 12); }
std::string_view dataOf(const CompactAccount& c) { return fieldText(c, 92, 12); }
std::string_view passwordOf(const CompactAccount& c) { return fieldText(c, 104, 8); }

// The digits of the numbers that ALLOWPHONE= lists: numbers shared by
// design (a school's, the board's own line), which say nothing of who
// holds them, so they are no evidence and make no keys.
using AllowedNumbers = std::vector<std::string>;

AllowedNumbers allowedNumbers(const BoardSettings& config) {
  AllowedNumbers out;
  for (const Text& slot : config.allowedPhones)
    if (std::string d = phoneDigits(slot); !d.empty()) out.push_back(std::move(d));
  return out;
}

// Whether a phone's digits are an allowed number, as written or with the
// area code added or dropped.
bool isAllowedNumber(std::string_view digits, const AllowedNumbers& allowed) {
  for (std::string_view a : allowed) {
    if (digits == a) return true;
    if (a.size() == 7 && digits.size() > 7 && digits.substr(digits.size() - 7) == a) return true;
    if (digits.size() == 7 && a.size() > 7 && a.substr(a.size() - 7) == digits) return true;
  }
  return false;
}

// The end of a handle that reads as its number with one character
// mistyped as a letter ("Hawk27w", "Wild7j4", "Lone_Star1w"), upper-cased:
// the fold takes that letter for the words' and loses the number.  It runs
// from a digit to the end, holds one letter and at least one digit; empty
// for any other handle.  It stands for the same last characters of the
// folded handle with its number kept.
ShortText typedNumberOf(std::string_view handle) {
  char tail[15];  // as much as a ShortText holds
  size_t n = 0, start = sizeof tail, letterAt = 0;
  int letters = 0;
  for (size_t i = handle.size(); i-- > 0;) {
    const char c = char(handle[i] >= 'a' && handle[i] <= 'z' ? handle[i] - 32 : handle[i]);
    const bool digit = c >= '0' && c <= '9', letter = (c >= 'A' && c <= 'Z') || uint8_t(c) >= 0x80;
    if (!digit && !letter) continue;
    if ((letter && ++letters > 1) || n == sizeof tail) break;
    tail[sizeof tail - 1 - n++] = c;
    if (digit) start = sizeof tail - n;
    if (letter) letterAt = sizeof tail - n;
  }
  // The letter must stand after the number's first digit.
  if (letters == 0 || start == sizeof tail || letterAt < start) return {};
  const std::string_view typed(tail + start, sizeof tail - start);
  return typed.size() >= 2 ? ShortText(typed) : ShortText();
}

// A handle folded with its number kept, or with the number as typed when
// it holds a letter.
std::string wholeAsTyped(const Forms& f) {
  const std::string_view typed = f.typedNumber;
  if (typed.empty() || typed.size() >= f.handleWhole.size()) return f.handleWhole;
  return f.handleWhole.substr(0, f.handleWhole.size() - typed.size()) + std::string(typed);
}

// For scoring, the families of the name are looked up too.
Forms formsOf(const CompactAccount& c, const AllowedNumbers& allowed, bool forScoring = false) {
  Forms f;
  f.voice = ShortText(phoneDigits(voiceOf(c)));
  f.data = ShortText(phoneDigits(dataOf(c)));
  if (!allowed.empty()) {
    if (isAllowedNumber(f.voice, allowed)) f.voice = ShortText();
    if (isAllowedNumber(f.data, allowed)) f.data = ShortText();
  }
  f.name = nameForm(realNameOf(c));
  f.handle = foldHandle(handleOf(c));
  f.handleWhole = foldHandleWhole(handleOf(c));
  if (!f.handle.empty()) f.typedNumber = typedNumberOf(handleOf(c));
  f.password = ShortText(upperCase(passwordOf(c)));
  if (forScoring) lookUpFamilies(f.name);
  return f;
}

// The forms of every account of a board, made once for scoring, in
// stretches of 1024 accounts: small blocks, which the memory freed by the
// keys and pairs before can hold, where one block the size of all would
// need memory of its own.
struct BoardForms {
  static constexpr size_t kShift = 10;
  std::vector<std::vector<Forms>> stretches;
  const Forms& operator[](size_t i) const { return stretches[i >> kShift][i & ((size_t(1) << kShift) - 1)]; }
};

// The family words of a given name: the table's families, or the name
// itself when the table does not know it.
std::vector<std::string> familyWords(const std::string& given) {
  const std::vector<uint16_t>& families = givenNameFamilies(given);
  std::vector<std::string> out;
  out.reserve(std::max<size_t>(1, families.size()));
  for (uint16_t f : families) {
    char word[8] = {'#'};
    out.emplace_back(word, std::to_chars(word + 1, word + sizeof word, f).ptr);
  }
  if (out.empty()) out.push_back(given);
  return out;
}

// The first of familyWords(given), without making the list.
std::string familyWord(const std::string& given) {
  const std::vector<uint16_t>& families = givenNameFamilies(given);
  if (families.empty()) return given;
  char word[8] = {'#'};
  return std::string(word, std::to_chars(word + 1, word + sizeof word, families.front()).ptr);
}

// In how many of their last seven digits two phones differ (8 when one
// is blank): beyond three they share no phone key, beyond two only a
// local number's with three digits open.
int localDiffer(std::string_view p, std::string_view q) {
  if (p.empty() || q.empty()) return 8;
  int differ = 0;
  for (size_t k = 1; k <= 7; ++k) differ += p[p.size() - k] != q[q.size() - k];
  return differ;
}

// Whether x less at most one byte can equal y less at most one byte (the
// texts equal too): else no whole or one-deletion key of the two is alike.
bool deletionsMeet(std::string_view x, std::string_view y) {
  if (x.size() < y.size()) std::swap(x, y);
  if (y.empty() || x.size() - y.size() > 1) return false;
  size_t p = 0;
  while (p < y.size() && x[p] == y[p]) ++p;
  if (x.size() > y.size()) return x.substr(p + 1) == y.substr(p);
  if (p == x.size()) return true;
  // x less byte i equals y less byte j: then also with the lesser of i and
  // j at the first difference p and the greater at the last q (bytes
  // before p and after q agree, and a byte dropped from a run of one byte
  // is any of them), so two tries tell.
  size_t q = x.size() - 1;
  while (x[q] == y[q]) --q;
  auto lessEqual = [](std::string_view u, size_t i, std::string_view v, size_t j) {
    for (size_t k = 0; k + 1 < u.size(); ++k)
      if (u[k < i ? k : k + 1] != v[k < j ? k : k + 1]) return false;
    return true;
  };
  return lessEqual(x, p, y, q) || lessEqual(x, q, y, p);
}

// Whether two words may meet in a name key: a key holds a word whole, its
// Soundex code or the word less one letter (every name key of the pass's
// gate must be one of these).
bool wordsMayMeet(const std::string& x, const std::string& y) {
  if (x.empty() || y.empty()) return false;
  if (deletionsMeet(x, y)) return true;
  // Codes that start with other letters differ (no letter A to Z: no code).
  auto firstLetter = [](const std::string& w) {
    for (char c : w)
      if (c >= 'A' && c <= 'Z') return c;
    return char(0);
  };
  return firstLetter(x) == firstLetter(y) && soundex(x) == soundex(y);
}

// Whether any name key of n may equal one of m's: some surname or (for a
// name read both ways) given name of each may meet.
// The surnames (and given names read both ways) of a name and of its
// keyed joined readings: the words its name keys are made of.
std::vector<std::string> keyedNameWords(const NameForm& f) {
  std::vector<std::string> w{f.surname};
  if (f.reversible) w.push_back(f.given);
  for (size_t at : keyedJoins(f)) {
    const NameForm j = joinedName(f, at);
    w.push_back(j.surname);
    if (j.reversible) w.push_back(j.given);
  }
  return w;
}

bool namesMayShare(const NameForm& n, const std::vector<std::string>& gateWords) {
  for (const std::string& x : keyedNameWords(n))
    for (const std::string& y : gateWords)
      if (wordsMayMeet(x, y)) return true;
  return false;
}

// The letter a look-alike digit stands for in a handle's words, as
// foldHandle reads it; 0 for another digit.
char lookAlikeLetter(char d) {
  switch (d) {
    case '0': return 'O';
    case '1': return 'I';
    case '3': return 'E';
    case '4': return 'A';
    case '5': return 'S';
    case '7': return 'T';
    default: return 0;
  }
}

// How many look-alike digits that begin a number may be read as the
// words' last letters instead ("Thief_Pir4736" is THIEFPIRATE with 6).
constexpr size_t kReadDigits = 3;

// How many of the digits that begin the number of folded words read as
// `other`'s last letters ("Knigh7924" is KNIGHT with 924): the fold takes
// every trailing digit for the number; 0 when none do.
size_t readsAs(std::string_view words, std::string_view number, std::string_view other) {
  if (words.empty() || other.size() <= words.size() || other.substr(0, words.size()) != words) return 0;
  const size_t k = other.size() - words.size();
  if (k > kReadDigits || k > number.size()) return 0;
  for (size_t i = 0; i < k; ++i)
    if (other[words.size() + i] != lookAlikeLetter(number[i])) return 0;
  return k;
}

// A handle's words with the first k digits of its number read as their
// last letters, or empty when one of them is no look-alike.
std::string otherReading(const Forms& f, size_t k = 1) {
  if (f.handle.empty() || f.handleWhole.size() < f.handle.size() + k) return {};
  for (size_t i = 0; i < k; ++i)
    if (!lookAlikeLetter(f.handleWhole[f.handle.size() + i])) return {};
  std::string out = f.handle;
  for (size_t i = 0; i < k; ++i) out += lookAlikeLetter(f.handleWhole[f.handle.size() + i]);
  return out;
}

// The gate of keysOf (the subject of --account) with what its keys are
// compared by, made once for a pass over the board.
struct KeyGate {
  const Forms& forms;
  std::vector<std::string> nameWords;  // keyedNameWords
  // The handle's readings with the look-alike digits that begin its number
  // as the words' last letters (otherReading), and the same with the rest
  // of the number kept; empty where there is none.
  std::array<std::string, kReadDigits> others, otherWholes;
  std::string typed;  // wholeAsTyped, when its number holds a letter
};

KeyGate keyGate(const Forms& f) {
  KeyGate g{f, f.name.surname.empty() ? std::vector<std::string>() : keyedNameWords(f.name), {}, {}, {}};
  for (size_t k = 1; k <= kReadDigits; ++k)
    if (std::string other = otherReading(f, k); !other.empty()) {
      g.otherWholes[k - 1] = other + f.handleWhole.substr(other.size());
      g.others[k - 1] = std::move(other);
    }
  if (!f.typedNumber.empty()) g.typed = wholeAsTyped(f);
  return g;
}

// Every blocking key of an account, ascending and without repeats (unless
// not `sorted`: then in no order, a key perhaps twice).  With a gate (the
// subject of --account) the keys of a phone, the handle or the password
// are left out where they cannot equal one of the gate's.
void keysOf(const Forms& f, std::vector<uint64_t>& out, const KeyGate* keyGate = nullptr, bool sorted = true) {
  const Forms* gate = keyGate ? &keyGate->forms : nullptr;
  out.clear();
  for (const ShortText* phone : {&f.voice, &f.data}) {
    const std::string_view p = *phone;
    if (p.empty()) continue;
    const int differ = gate ? std::min(localDiffer(p, gate->voice), localDiffer(p, gate->data)) : 0;
    if (differ > 3) continue;
    // A local number with three of its digits open, whether or not an area
    // code comes before it: seven digits against ten with one changed.
    const std::string_view local = p.substr(p.size() - 7);
    for (size_t at : {0, 2, 4}) out.push_back(keyHash(kPhoneShortNear, {{local.substr(0, at)}, {"???"}, {local.substr(at + 3)}}));
    if (differ > 2) continue;
    out.push_back(keyHash(kPhoneDigits, p));
    out.push_back(keyHash(kPhoneLocal, std::string_view(p).substr(p.size() - 7)));
    const std::string_view d(p);
    for (size_t i = p.size() - 7; i + 1 < p.size(); ++i)
      out.push_back(keyHash(kPhoneNear, {{d.substr(0, i)}, {"??"}, {d.substr(i + 2)}}));
  }
  if (!f.name.surname.empty() && gate && !namesMayShare(f.name, keyGate->nameWords)) {
    // Only the counts of the name's parts: no other name key can be the gate's.
    out.push_back(keyHash(kSurnameCount, f.name.surname));
    if (!f.name.given.empty()) out.push_back(keyHash(kGivenCount, familyWord(f.name.given)));
  } else if (!f.name.surname.empty()) {
    std::string full = f.name.given + "|";
    for (const std::string& m : f.name.middles) full += m + " ";
    out.push_back(keyHash(kNameFull, {{full}, {"|"}, {f.name.surname}}));
    std::vector<NameForm> orders{f.name};
    if (f.name.reversible) orders.push_back(swappedName(f.name));
    for (const NameForm& n : orders) {
      if (n.given.empty()) continue;
      const std::string sound = soundex(n.surname);
      out.push_back(keyHash(kNameGiven, {{n.given}, {"|"}, {n.surname}}));
      for (const std::string& w : familyWords(n.given)) {
        out.push_back(keyHash(kNameFamily, {{w}, {"|"}, {n.surname}}));
        out.push_back(keyHash(kNameFamilySound, {{w}, {"|"}, {sound}}));
      }
      out.push_back(keyHash(kNameInitial, {{std::string_view(n.given).substr(0, 1)}, {"|"}, {n.surname}}));
      out.push_back(keyHash(kNameSound, {{soundex(n.given)}, {"|"}, {sound}}));
    }
    // A name of one word meets the names of two or more words that end in
    // it (or, read the other way, begin with it) through the initial keys
    // of every given name; a name of three words or more meets its joined
    // readings' given name and surname ("Amber Black Well", "Amber
    // Blackwell").
    if (f.name.given.empty() && f.name.middles.empty())
      for (char c = 'A'; c <= 'Z'; ++c)
        out.push_back(keyHash(kNameInitial, {{std::string_view(&c, 1)}, {"|"}, {f.name.surname}}));
    for (size_t at : keyedJoins(f.name)) {
      const NameForm j = joinedName(f.name, at);
      out.push_back(keyHash(kNameGiven, {{j.given}, {"|"}, {j.surname}}));
    }
    // One typing error in either part, the other part as it is (or a
    // familiar form of the given name).
    const NameForm& n = f.name;
    out.push_back(keyHash(kSurnameCount, n.surname));
    if (!n.given.empty()) {
      const std::string family = familyWord(n.given);
      out.push_back(keyHash(kGivenCount, family));
      if (n.surname.size() >= 5) {
        out.push_back(keyHash(kNameNear, {{"F"}, {family}, {"|"}, {n.surname}}));
        for (size_t i = 0; i < n.surname.size(); ++i)
          out.push_back(keyHash(kNameNear, {{"F"}, {family}, {"|"}, {n.surname, i}}));
      }
      if (n.given.size() >= 5) {
        out.push_back(keyHash(kNameNear, {{"S"}, {n.surname}, {"|"}, {n.given}}));
        for (size_t i = 0; i < n.given.size(); ++i)
          out.push_back(keyHash(kNameNear, {{"S"}, {n.surname}, {"|"}, {n.given, i}}));
      }
    }
  }
  // The readings of the handle with the look-alike digits that begin its
  // number as the words' last letters, and the gate's.
  std::array<std::string, kReadDigits> others;
  for (size_t k = 1; k <= kReadDigits; ++k) others[k - 1] = otherReading(f, k);
  auto gateReads = [keyGate](std::string_view x) {
    return std::any_of(keyGate->others.begin(), keyGate->others.end(),
                       [x](const std::string& g) { return !g.empty() && g == x; });
  };
  if (!f.handle.empty() && (!gate || deletionsMeet(f.handle, gate->handle) || gateReads(f.handle)))
    out.push_back(keyHash(kHandleFolded, f.handle));
  // The whole handle, and its forms less one character: a typing error
  // mostly keeps the number, which singles a handle of common words out
  // (an error in the number weighs little: kNumberTypoAgreement).
  const std::string& w = f.handleWhole;
  // A number lengthened or shortened keeps its first digits ("Toxic887"
  // and "T0xic88798").
  if (w.size() >= f.handle.size() + 2 && (!gate || gate->handle == f.handle || gateReads(f.handle)))
    out.push_back(keyHash(kHandlePrefix, std::string_view(w).substr(0, f.handle.size() + 2)));
  // The same keys of the handle read the other ways, the look-alike digits
  // that begin its number as the words' last letters.
  for (const std::string& other : others)
    if (!other.empty() && (!gate || other == gate->handle || gateReads(other))) {
      const std::string whole = other + w.substr(other.size());
      out.push_back(keyHash(kHandleFolded, other));
      out.push_back(keyHash(kHandleWhole, whole));
      if (whole.size() >= other.size() + 2)
        out.push_back(keyHash(kHandlePrefix, std::string_view(whole).substr(0, other.size() + 2)));
    }
  // The whole handle is also a reading of the gate's ("Pirate6" and
  // "Pir4736" are both PIRATE6 read so).
  const bool gateReadsWhole =
      keyGate && !w.empty() &&
      std::find(keyGate->otherWholes.begin(), keyGate->otherWholes.end(), w) != keyGate->otherWholes.end();
  if (!w.empty() && (!gate || gateReadsWhole || deletionsMeet(w, gate->handleWhole) ||
                     (!keyGate->typed.empty() && deletionsMeet(w, keyGate->typed)))) {
    out.push_back(keyHash(kHandleWhole, w));
    if (w.size() >= 4 && w.size() <= 16) {
      out.push_back(keyHash(kHandleNear, w));
      // A number of one digit less its digit is the words alone, which
      // their own key joins.
      const size_t end = w.size() >= f.handle.size() + 2 ? w.size() : f.handle.size();
      for (size_t i = 0; i < end; ++i) out.push_back(keyHash(kHandleNear, {{w, i}}));
    }
  }
  // A number typed with a letter in it: the handle's forms less one
  // character as typed, so that the letter taken out meets the digit it
  // stands for taken out of the other ("Hawk27w" and "Hawk274").
  if (!f.typedNumber.empty()) {
    const std::string typed = wholeAsTyped(f);
    if (typed.size() >= 4 && typed.size() <= 16 &&
        (!gate || deletionsMeet(typed, gate->handleWhole) || (!keyGate->typed.empty() && deletionsMeet(typed, keyGate->typed)))) {
      out.push_back(keyHash(kHandleNear, typed));
      for (size_t i = 0; i < typed.size(); ++i) out.push_back(keyHash(kHandleNear, {{typed, i}}));
    }
  }
  if (!f.password.empty() &&
      (!gate || deletionsMeet(f.password, gate->password) ||
       (!gate->password.empty() && withoutTrailingDigits(f.password) == withoutTrailingDigits(gate->password)))) {
    out.push_back(keyHash(kPasswordUpper, f.password));
    std::string_view stem = withoutTrailingDigits(f.password);
    if (stem.size() >= 3) out.push_back(keyHash(kPasswordStem, stem));
    if (f.password.size() >= 4) {
      out.push_back(keyHash(kPasswordNear, f.password));
      for (size_t i = 0; i < f.password.size(); ++i) out.push_back(keyHash(kPasswordNear, {{f.password, i}}));
    }
  }
  if (!sorted) return;
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

// How many accounts hold each key that at least two hold, by bucket; keys
// cut to the bits that the packed keys keep, the count in the bits below
// (fewer accounts than those bits can number hold any key).
struct KeyCounts {
  uint64_t keep = ~uint64_t(0);  // the bits of a key that are kept
  std::array<std::vector<uint64_t>, kBuckets> buckets;
  // Where in its bucket each prefix of a key's top bits (its tag, its
  // bucket, then `extra` more) starts; empty when not made (indexCounts).
  std::vector<uint32_t> starts;
  int extra = 0;
};

// A kept key with its count in the bits below (no more than they hold).
uint64_t withCount(uint64_t key, uint64_t n, uint64_t keep) { return key | std::min(n, ~keep); }

size_t bucketOf(uint64_t key) { return size_t(key >> kBucketShift) & (kBuckets - 1); }

// Makes the starts of the prefixes, about two keys a prefix, so that a
// look-up touches memory once or twice instead of searching a bucket of a
// large board (the keys are hashes: evenly spread).
void indexCounts(KeyCounts& counts, size_t threads) {
  size_t total = 0;
  for (const auto& b : counts.buckets) total += b.size();
  counts.extra = std::clamp(int(std::bit_width(total / 2)) - (64 - kBucketShift), 0, 16);
  const int extra = counts.extra;
  counts.starts.assign(size_t(1) << (64 - kBucketShift + extra), 0);
  const size_t parts = std::max<size_t>(1, std::min(threads, kBuckets));
  runInParts(parts, [&](size_t p) {
    for (size_t b = p; b < kBuckets; b += parts) {
      const auto& keys = counts.buckets[b];
      size_t pos = 0;
      for (uint64_t tag = 0; tag < (uint64_t(1) << (64 - kTagShift)); ++tag)
        for (uint64_t next = 0; next < (uint64_t(1) << extra); ++next) {
          const uint64_t prefix = (tag << (kBucketBits + extra)) | (uint64_t(b) << extra) | next;
          while (pos < keys.size() && (keys[pos] >> (kBucketShift - extra)) < prefix) ++pos;
          counts.starts[prefix] = uint32_t(pos);
        }
    }
  });
}

// The accounts holding a key; 2 when it is not known (a pair shares it).
uint32_t countOf(const KeyCounts& counts, uint64_t key) {
  key &= counts.keep;
  const auto& b = counts.buckets[bucketOf(key)];
  auto first = b.begin(), last = b.end();
  if (!counts.starts.empty()) {
    const uint64_t prefix = key >> (kBucketShift - counts.extra);
    const uint64_t lastNext = (uint64_t(1) << counts.extra) - 1;
    first = b.begin() + ptrdiff_t(counts.starts[prefix]);
    if ((prefix & lastNext) != lastNext) last = b.begin() + ptrdiff_t(counts.starts[prefix + 1]);
  }
  auto it = std::lower_bound(first, last, key);
  return it != last && (*it & counts.keep) == key ? std::max<uint32_t>(uint32_t(*it & ~counts.keep), 2) : 2;
}

// How often a second account shows each kind of evidence (m), and how
// much less often than its share of the board a stranger holds the same
// value while few others hold it (phones, handles and passwords are chosen
// to be one's own: a number two or three accounts share is a household's
// at most, a handle two share is rarely chance); near values spread m over
// the dozen near keys of a field.
double agreement(EvidenceKind k) {
  switch (k) {
    case EvidenceKind::SameDigits: return 0.9;
    case EvidenceKind::VoiceData: return 0.9;
    case EvidenceKind::AreaCode: return 0.6;
    case EvidenceKind::OtherAreaCode: return 0.005;
    case EvidenceKind::OneDigit: return 0.2;
    case EvidenceKind::SwappedDigits: return 0.3;
    case EvidenceKind::SameName: return 0.9;
    case EvidenceKind::MiddleName: return 0.7;
    case EvidenceKind::Nickname: return 0.6;
    case EvidenceKind::NameTypo: return 0.05;
    case EvidenceKind::Initial: return 0.3;
    // Surnames of one Soundex code abound, and handles of a small stock of
    // words fold alike by chance.
    case EvidenceKind::SoundsAlike: return 0.02;
    case EvidenceKind::HandleFolded: return 0.1;
    case EvidenceKind::HandleTypo: return 0.3;
    case EvidenceKind::PasswordCase: return 0.9;
    case EvidenceKind::PasswordTrailingDigit: return 0.3;
    case EvidenceKind::PasswordOneChar: return 0.3;
    case EvidenceKind::NamePart: return 0.1;
    default: return 0.0;
  }
}

// The factor by which a stranger is less likely than chance to hold a
// value that only n accounts hold.
double ownValue(EvidenceKind k, uint32_t n) {
  switch (k) {
    case EvidenceKind::SameDigits:
    case EvidenceKind::VoiceData: return n <= 3 ? 512 : 1;
    // A number of seven digits is one's own only within its area code, and
    // the local numbers of crowded exchanges meet across area codes.
    case EvidenceKind::AreaCode: return n <= 3 ? 4 : 1;
    case EvidenceKind::HandleFolded: return n <= 2 ? 100 : 1;
    case EvidenceKind::PasswordCase: return n <= 2 ? 64 : 1;
    case EvidenceKind::PasswordTrailingDigit: return n <= 2 ? 16 : 1;
    default: return 1;
  }
}

// Whether a kind's rarity comes from the two parts of a name: a name
// agrees by chance about as often as its given name times its surname.
bool byNameParts(EvidenceKind k) {
  return k == EvidenceKind::SameName || k == EvidenceKind::MiddleName || k == EvidenceKind::Nickname ||
         k == EvidenceKind::NameTypo || k == EvidenceKind::Initial || k == EvidenceKind::NamePart;
}

// The keys whose counts tell how rare a kind of evidence's value is.
bool countsFor(EvidenceKind k, uint64_t tag) {
  switch (k) {
    case EvidenceKind::SameDigits:
    case EvidenceKind::VoiceData: return tag == kPhoneDigits;
    case EvidenceKind::AreaCode:
    case EvidenceKind::OtherAreaCode: return tag == kPhoneLocal;
    case EvidenceKind::OneDigit:
    case EvidenceKind::SwappedDigits: return tag == kPhoneNear;
    case EvidenceKind::SameName: return tag == kNameFull || tag == kNameGiven;
    case EvidenceKind::MiddleName: return tag == kNameGiven;
    case EvidenceKind::Nickname: return tag == kNameFamily;
    case EvidenceKind::NameTypo: return tag == kNameSound || tag == kNameFamilySound || tag == kNameNear;
    case EvidenceKind::SoundsAlike: return tag == kNameSound || tag == kNameFamilySound;
    case EvidenceKind::Initial: return tag == kNameInitial;
    case EvidenceKind::HandleFolded: return tag == kHandleFolded;
    case EvidenceKind::HandleTypo: return tag == kHandleNear;
    case EvidenceKind::PasswordCase: return tag == kPasswordUpper;
    case EvidenceKind::PasswordTrailingDigit: return tag == kPasswordStem;
    case EvidenceKind::PasswordOneChar: return tag == kPasswordNear;
    default: return false;
  }
}

// What one scoring needs besides the two accounts.
struct ScoreContext {
  const std::vector<CompactAccount>& accounts;
  const BoardSettings& config;
  const KeyCounts& counts;
  const AllowedNumbers& allowed;  // config's, as digits
  double board = kLeastBoard;     // N
};

// The count keys of a name's parts, as the name is read for a link.
struct NameParts {
  uint64_t given = 0, surname = 0;
};

NameParts namePartsOf(const NameForm& n) {
  return NameParts{n.given.empty() ? 0 : keyHash(kGivenCount, familyWord(n.given)), keyHash(kSurnameCount, n.surname)};
}

// namePartsOf(n), or of swappedName(n), from the families looked up ahead.
NameParts namePartsOf(const NameForm& n, bool swapped) {
  const std::string& given = swapped ? n.surname : n.given;
  const std::string& surname = swapped ? n.given : n.surname;
  const std::vector<uint16_t>* families = swapped ? n.surnameFamilies : n.givenFamilies;
  if (!families) return namePartsOf(swapped ? swappedName(n) : n);
  uint64_t givenKey = 0;
  if (!given.empty() && families->empty()) givenKey = keyHash(kGivenCount, given);
  else if (!given.empty()) {
    char word[8] = {'#'};
    givenKey = keyHash(kGivenCount, std::string_view(word, size_t(std::to_chars(word + 1, word + sizeof word,
                                                                                 families->front()).ptr - word)));
  }
  return NameParts{givenKey, keyHash(kSurnameCount, surname)};
}

// The weight of a kind's value that n accounts hold: beyond the pair,
// each further holder counts twice (a value many hold is generic as well
// as common).
double heldWeight(const ScoreContext& ctx, EvidenceKind k, uint32_t n) {
  const double held = double(n);
  return std::max(0.0, std::log2(agreement(k) * ownValue(k, n) * ctx.board * 2 / (held * held)));
}

// The weight of a kind of evidence: for names from the commoner given name
// and the commoner surname of the two; else from the rarest of the shared
// keys that count for it.
double weightOf(const ScoreContext& ctx, EvidenceKind k, const std::vector<uint64_t>* shared, NameParts pa = {},
                NameParts pb = {}, uint64_t onlyTag = 0, bool extraTypo = false) {
  if (k == EvidenceKind::OtherGivenName) return kOtherGivenWeight;
  if (byNameParts(k)) {
    auto share = [&ctx](uint64_t x, uint64_t y) {
      if (x == 0 || y == 0) return 1.0;
      return double(std::max(countOf(ctx.counts, x), countOf(ctx.counts, y))) / ctx.board;
    };
    // An initial agrees with about one given name in twenty.
    const double given = k == EvidenceKind::Initial ? 1.0 / 20 : share(pa.given, pb.given);
    const double surname = share(pa.surname, pb.surname);
    const bool sameSurname = pa.surname == pb.surname;
    const double m = (k == EvidenceKind::NameTypo && sameSurname ? kGivenTypoAgreement : agreement(k)) *
                     (extraTypo ? kExtraTypoAgreement : 1.0);
    double w = std::max(0.0, std::log2(m / (given * surname)));
    // A full name that three or more accounts hold is met by chance as
    // often as its other holders say, when that is more often than its
    // parts say: namesakes of names drawn from a short list.
    if (k == EvidenceKind::SameName && shared)
      for (uint64_t key : *shared)
        if (key >> kTagShift == kNameFull || key >> kTagShift == kNameGiven)
          if (const uint32_t n = countOf(ctx.counts, key); n >= 3)
            w = std::min(w, std::max(0.0, std::log2(m * ctx.board / (n - 1))));
    return w;
  }
  // A near value counts by the widest of the near keys the pair shares: it
  // says how crowded the neighbourhood is.
  // Without the shared keys, the most the kind can weigh: the value held
  // by the pair alone.
  // Whole handles count by the narrowest key the pair shares (the whole
  // handle rather than a part of its number).
  uint32_t n = shared ? 0 : 2;
  if (shared)
    for (uint64_t key : *shared) {
      if (onlyTag ? key >> kTagShift != onlyTag : !countsFor(k, key >> kTagShift)) continue;
      const uint32_t held = countOf(ctx.counts, key);
      n = n == 0 ? held : onlyTag == kHandleWhole || onlyTag == kHandlePrefix ? std::min(n, held) : std::max(n, held);
    }
  // A local number with three digits open holds ten times the numbers of
  // one with two open: its holders overstate the crowd near the pair's
  // number by about as much.
  if (onlyTag == kPhoneShortNear && n > 0) n = std::max<uint32_t>(2, n / kShortNearWidth);
  // Linked through no key of its own: as common as a value one account in
  // 256 holds.
  if (n == 0) n = uint32_t(std::max(2.0, ctx.board / 256));
  return heldWeight(ctx, k, n);
}

// The best link of the two accounts' phones, each against each.
void phoneEvidence(const ScoreContext& ctx, const Forms& fa, const Forms& fb, const CompactAccount& a,
                   const CompactAccount& b, const std::vector<uint64_t>* shared, std::vector<Evidence>& out) {
  // The fields as stored only with the shared keys: the weights alone
  // need no look at the accounts.
  struct Side {
    std::string_view digits;
    const CompactAccount& account;
    std::string_view (*value)(const CompactAccount&);
    EvidenceField field;
    Text shown(bool wanted) const { return wanted ? Text(value(account)) : Text(); }
  };
  const Side sa[] = {{fa.voice, a, voiceOf, EvidenceField::VoicePhone}, {fa.data, a, dataOf, EvidenceField::DataPhone}};
  const Side sb[] = {{fb.voice, b, voiceOf, EvidenceField::VoicePhone}, {fb.data, b, dataOf, EvidenceField::DataPhone}};
  // A near number is found by chance the more often, the more numbers of
  // the one are held against the other's: each account's distinct numbers.
  auto numbers = [](const Side (&side)[2]) {
    return int(!side[0].digits.empty()) + int(!side[1].digits.empty() && side[1].digits != side[0].digits);
  };
  const double tries = std::log2(std::max(1, numbers(sa) * numbers(sb)));
  std::optional<Evidence> best;
  for (const Side& x : sa)
    for (const Side& y : sb) {
      if (x.digits.empty() || y.digits.empty()) continue;
      std::optional<EvidenceKind> k = comparePhones(x.digits, y.digits);
      if (!k) continue;
      if (*k == EvidenceKind::SameDigits && x.field != y.field) k = EvidenceKind::VoiceData;
      const bool nearDigits = *k == EvidenceKind::OneDigit || *k == EvidenceKind::SwappedDigits;
      double w = nearDigits && shared && x.digits.size() != y.digits.size()
                     ? weightOf(ctx, *k, shared, {}, {}, kPhoneShortNear)
                     : weightOf(ctx, *k, shared);
      if (nearDigits) w = std::max(0.0, w - tries);
      if (!best || w > best->weight) best = Evidence{x.field, *k, x.shown(shared), y.shown(shared), w};
    }
  if (best) out.push_back(*best);
}

// Where a folded handle holds a given name (as foldHandle folds it: L read
// as I), or npos; names of fewer than three letters are not looked for.
size_t givenNameAt(std::string_view handle, std::string_view given) {
  if (given.size() < 3 || given.size() > handle.size()) return std::string_view::npos;
  for (size_t at = 0; at + given.size() <= handle.size(); ++at) {
    size_t k = 0;
    while (k < given.size() && handle[at + k] == (given[k] == 'L' ? 'I' : given[k])) ++k;
    if (k == given.size()) return at;
  }
  return std::string_view::npos;
}

// The weight of two handles that each hold their own account's given name
// ("JulieDark", "JuliaDark"), when they keep no number alike: the same
// handle weighs by how many of the holders of the given name hold it
// (without the shared keys, the pair alone); handles that differ weigh
// nothing, as the words beyond the names are a handle's common words; -1
// when the handles do not both hold their names.  A handle made of one's
// given name repeats what the names say: strangers of one given name or of
// two alike (Bryan, Brian) make such handles alike.
double handleBeyondNames(const ScoreContext& ctx, const Forms& fa, const Forms& fb, EvidenceKind kind,
                         bool sameWords, const std::vector<uint64_t>* shared) {
  // A name of one word may be the given name alone ("Ryan" with "Ryan41").
  auto givenOf = [](const Forms& f) -> const std::string& {
    return f.name.given.empty() && f.name.middles.empty() ? f.name.surname : f.name.given;
  };
  const size_t at = givenNameAt(fa.handle, givenOf(fa)), bt = givenNameAt(fb.handle, givenOf(fb));
  if (at == std::string_view::npos || bt == std::string_view::npos) return -1;
  if (!sameWords) return 0;
  uint32_t holders = 2;
  if (shared)
    for (uint64_t key : *shared)
      if (key >> kTagShift == kHandleFolded) holders = countOf(ctx.counts, key);
  NameParts pa = namePartsOf(fa.name, false), pb = namePartsOf(fb.name, false);
  if (fa.name.given.empty()) pa.given = keyHash(kGivenCount, familyWord(givenOf(fa)));
  if (fb.name.given.empty()) pb.given = keyHash(kGivenCount, familyWord(givenOf(fb)));
  const double given = double(std::max(countOf(ctx.counts, pa.given), countOf(ctx.counts, pb.given)));
  return std::max(0.0, std::log2(agreement(kind) * given / holders));
}

// Whether one password is the other with a character put in and the
// last cut off: typed one longer than the field's eight bytes hold.
bool cutAfterInsert(std::string_view a, std::string_view b) {
  constexpr size_t kField = 8;
  if (a.size() != kField || b.size() != kField) return false;
  return editDistanceUpTo(a.substr(0, kField - 1), b, 1) == 1 || editDistanceUpTo(b.substr(0, kField - 1), a, 1) == 1;
}

// Scores one pair (a < b, indexes of accounts); false when nothing links it.
// The evidence of a pair and its total weight; without the shared keys
// (null) each weight is the most it can be, and the handles and names
// are left out of the evidence's values.
double evidenceOf(const ScoreContext& ctx, const CompactAccount& a, const CompactAccount& b, const Forms& fa,
                  const Forms& fb, const std::vector<uint64_t>* shared, std::vector<Evidence>& out) {
  out.clear();
  // The weights alone are wanted without the shared keys: the values of
  // a handle or a name (too long to be kept in place) are not copied then.
  auto valueOf = [shared](const CompactAccount& c, std::string_view (*field)(const CompactAccount&)) {
    return shared ? Text(field(c)) : Text();
  };
  if (!fa.handle.empty() && !fb.handle.empty()) {
    // The whole handles first: the same number, or a typing error in the
    // words that keeps it, counts by how many hold the whole handle.
    EvidenceKind kind = EvidenceKind::HandleFolded;
    double w = -1;
    std::string_view wordsA = fa.handle, wordsB = fb.handle;
    std::string_view numberA = std::string_view(fa.handleWhole).substr(fa.handle.size()),
                     numberB = std::string_view(fb.handleWhole).substr(fb.handle.size());
    // Words that differ only where one handle's look-alike digits may end
    // them are read alike ("Knight924", "Knigh792450"; "Pirate6",
    // "Pir4736").
    if (wordsA != wordsB) {
      if (const size_t k = readsAs(wordsA, numberA, wordsB)) wordsA = wordsB, numberA.remove_prefix(k);
      else if (const size_t j = readsAs(wordsB, numberB, wordsA)) wordsB = wordsA, numberB.remove_prefix(j);
    }
    const bool numberKept = !numberA.empty() && !numberB.empty() && numberA.size() >= 2 && numberB.size() >= 2 &&
                            (numberA.substr(0, numberB.size()) == numberB || numberB.substr(0, numberA.size()) == numberA);
    if (wordsA == wordsB && numberKept) {
      w = weightOf(ctx, EvidenceKind::HandleFolded, shared, {}, {}, numberA == numberB ? kHandleWhole : kHandlePrefix);
    } else if (auto whole = compareHandles(fa.handleWhole, fb.handleWhole)) {
      if (*whole == EvidenceKind::HandleFolded) w = weightOf(ctx, *whole, shared, {}, {}, kHandleWhole);
      else if (numberA == numberB) w = weightOf(ctx, *whole, shared);
      else if (editDistanceUpTo(fa.handleWhole, fb.handleWhole, 1) == 1)
        w = std::max(0.0, weightOf(ctx, *whole, shared) - std::log2(agreement(*whole) / kNumberTypoAgreement));
      if (w >= 0) kind = *whole;
    }
    // A number typed with a letter in it, one character from the other's
    // number: weighs as a number one character off.
    if (w < 0 && (!fa.typedNumber.empty() || !fb.typedNumber.empty()) &&
        editDistanceUpTo(wholeAsTyped(fa), wholeAsTyped(fb), 1) == 1) {
      kind = EvidenceKind::HandleTypo;
      w = std::max(0.0, weightOf(ctx, kind, shared) - std::log2(agreement(kind) / kNumberTypoAgreement));
    }
    if (auto stem = compareHandles(wordsA, wordsB)) {
      const double ws = weightOf(ctx, *stem, shared);
      if (ws > w) kind = *stem, w = ws;
    }
    if (w >= 0 && !numberKept)
      if (const double beyond = handleBeyondNames(ctx, fa, fb, kind, wordsA == wordsB, shared); beyond >= 0)
        w = std::min(w, beyond);
    if (w >= 0) out.push_back({EvidenceField::Handle, kind, valueOf(a, handleOf), valueOf(b, handleOf), w});
  }
  if (!fa.name.surname.empty() && !fb.name.surname.empty())
    if (auto link = compareNames(fa.name, fb.name)) {
      // A link of a joined reading weighs in that reading.
      NameForm joinedA, joinedB;
      if (link->joinedA >= 0) joinedA = joinedName(fa.name, size_t(link->joinedA));
      if (link->joinedB >= 0) joinedB = joinedName(fb.name, size_t(link->joinedB));
      const NameForm& na = link->joinedA >= 0 ? joinedA : fa.name;
      const NameForm& nb = link->joinedB >= 0 ? joinedB : fb.name;
      // A link in the other word order weighs in the reading of the name
      // whose order is sure (a comma, three words); when both could be
      // either way round, in the commoner reading ("Nguyen Daniel" and
      // "Daniel Nguyen" are not a rare given name and a rare surname).
      // A name part weighs by that part alone: the given name when it is
      // the swapped reading's surname.
      auto weighed = [&](bool swapA, bool swapB) {
        NameParts pa = namePartsOf(na, swapA), pb = namePartsOf(nb, swapB);
        if (link->kind == EvidenceKind::NamePart) {
          auto part = [&](const NameForm& n) {
            const std::string& w = n.given.empty() || !link->swapped ? n.surname : n.given;
            return NameParts{0, link->swapped ? keyHash(kGivenCount, familyWord(w)) : keyHash(kSurnameCount, w)};
          };
          pa = part(na), pb = part(nb);
        }
        return weightOf(ctx, link->kind, shared, pa, pb, 0, link->extraTypo);
      };
      double w = weighed(false, false);
      if (link->swapped && nb.reversible) {
        w = weighed(false, true);
        if (na.reversible) w = std::min(w, weighed(true, false));
      } else if (link->swapped) {
        w = weighed(true, false);
      }
      out.push_back({EvidenceField::RealName, link->kind, valueOf(a, realNameOf), valueOf(b, realNameOf), w});
    }
  phoneEvidence(ctx, fa, fb, a, b, shared, out);
  if (!fa.password.empty() && !fb.password.empty())
    if (auto k = comparePasswords(fa.password, fb.password); k || cutAfterInsert(fa.password, fb.password)) {
      const EvidenceKind kind = k ? *k : EvidenceKind::PasswordOneChar;
      out.push_back({EvidenceField::Password, kind, Text(), Text(), weightOf(ctx, kind, shared)});
    }
  double total = 0;
  bool positive = false;
  int linked = 0;
  for (const Evidence& e : out) {
    total += e.weight;
    positive = positive || e.weight > 0;
    linked += e.weight >= kLinkedField;
  }
  if (linked > 1) total += kFurtherField * (linked - 1);
  return positive ? total : -1;
}

double scoreOf(const ScoreContext& ctx, double total) {
  return 1.0 / (1.0 + std::exp2(std::log2(ctx.board) + kScoreOffset - total));
}

// The exact rules' look at a, made when first needed.
struct LazySubject {
  CompactSubject subject;
  bool made = false;
};

// Scores one pair (a < b, indexes of accounts); false when nothing links
// it or it cannot pass the options.  The most the evidence can weigh is
// looked at first, from the forms alone, then the exact rules, so that
// most candidates cost no look at the accounts and no keys of their own
// (a's keys are made into keysA when first needed).
bool scorePair(const ScoreContext& ctx, const SimilarOptions& o, size_t ia, size_t ib, const Forms& fa,
               const Forms& fb, LazySubject& exactA, std::vector<uint64_t>& keysA, bool& keysAMade,
               std::vector<uint64_t>& keysB, std::vector<uint64_t>& shared, SimilarPair& pair) {
  const CompactAccount &a = ctx.accounts[ia], &b = ctx.accounts[ib];
  pair.score = 0;  // the evidence list keeps its room from the last pair
  pair.evidence.clear();
  pair.a = int32_t(ia + 1);
  pair.b = int32_t(ib + 1);
  pair.exactReasons = 0;
  const double most = evidenceOf(ctx, a, b, fa, fb, nullptr, pair.evidence);
  if (most < 0 || scoreOf(ctx, most) < o.minScore) return false;
  if (!exactA.made) exactA.subject = compactSubject(ctx.config, a);
  exactA.made = true;
  pair.exactReasons = compactReasons(exactA.subject, b);
  if (pair.exactReasons != 0 && !o.includeExact) return false;
  // a's keys only once one of its pairs needs them: most never do.
  if (!keysAMade) keysOf(fa, keysA);
  keysAMade = true;
  keysOf(fb, keysB);
  shared.clear();
  std::set_intersection(keysA.begin(), keysA.end(), keysB.begin(), keysB.end(), std::back_inserter(shared));
  const double total = evidenceOf(ctx, a, b, fa, fb, &shared, pair.evidence);
  if (total < 0) return false;
  pair.score = scoreOf(ctx, total);
  return true;
}

// A glance at an account for the first look at its candidate pairs: one
// cache line, where its forms take four.  It holds what tells, without
// the forms, that a pair's evidence cannot weigh enough: the phones'
// digits, the password, summaries of the handle and of the name's words
// that never tell two values apart that may link, and the most the name
// can weigh by how many hold its parts.
// (Plain members, without initializers, so that a board's glances can be
// allocated without touching their memory before they are made.)
struct Word {
  uint32_t hash, bytes;  // textHash and byteSet of the word
  uint16_t sound;        // textHash of its Soundex code, cut
  uint16_t families;     // the nickname families it is a given name of, a bit each (mod 16)
};

struct alignas(64) Glance {
  uint64_t voice, data;  // packedDigits
  uint32_t handleBytes, wholeBytes;  // byteSet of the folded handle, without and with its number
  // The most its name can weigh as written and read the other way round,
  // in quarters, rounded up (255: no bound).
  uint8_t nameMost, swappedMost;
  Word given, surname;
  std::array<char, 8> password;
  uint8_t passwordLength;
  uint8_t flags;  // kHasHandle, kHasName, kReversible, kGivenByte, kSurnameByte, kJoinable
  uint8_t givenFirst, surnameFirst;  // the words' first bytes; 0: blank
};
// kGivenByte, kSurnameByte: the word is of one byte.  kJoinable: a middle
// name of two letters or more, which a joined reading may join to a
// neighbour (compareNames).
constexpr uint8_t kHasHandle = 1, kHasName = 2, kReversible = 4, kGivenByte = 8, kSurnameByte = 16, kJoinable = 32;

// A word's first byte, 256 added for a word of one byte.
uint16_t givenFirst(const Glance& g) { return g.givenFirst | (g.flags & kGivenByte ? 256 : 0); }
uint16_t surnameFirst(const Glance& g) { return g.surnameFirst | (g.flags & kSurnameByte ? 256 : 0); }
static_assert(sizeof(Glance) == 64);

// The digits of a phone packed for the glance: the last digit lowest,
// four bits each, their count in the top four bits; 0 for none.  Forms
// hold fifteen digits at most (a phone field twelve bytes).
uint64_t packedDigits(const ShortText& digits) {
  if (digits.empty()) return 0;
  uint64_t packed = uint64_t(digits.size()) << 60;
  for (size_t k = 0; k < digits.size(); ++k) packed |= uint64_t(digits.bytes[digits.size() - 1 - k] - '0') << (4 * k);
  return packed;
}

// The set of a text's bytes, folded into 32 bits: one edit (a byte put in,
// dropped or changed; two neighbours swapped) changes at most two bits, so
// texts within d edits differ in at most 2d.
uint32_t byteSet(std::string_view s) {
  uint32_t set = 0;
  for (char ch : s) {
    const uint8_t c = uint8_t(ch);
    const unsigned bit = c >= 'A' && c <= 'Z' ? c - 'A' : c >= '0' && c <= '9' ? 26 + (c - '0') % 6 : c & 31;
    set |= uint32_t(1) << bit;
  }
  return set;
}

// What a link of names under other surnames weighs less than the same
// surname could, at the least: log2(0.9 / 0.05) is 4.17.
constexpr double kOtherSurname = 4.0;

// In how many bits two byte sets differ (without the processor's
// instruction for it, which the build does not assume).
int bitsApart(uint32_t x, uint32_t y) {
  uint32_t v = x ^ y;
  v = v - ((v >> 1) & 0x55555555u);
  v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
  return int((((v + (v >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24);
}

// A 32-bit FNV-1a hash; equal texts hash alike.
uint32_t textHash(std::string_view s) {
  uint32_t h = 0x811C9DC5u;
  for (char c : s) h = (h ^ uint8_t(c)) * 0x01000193u;
  return h;
}

// The glance's summary of a name word (families: as looked up ahead, or null).
Word glanceWord(const std::string& w, const std::vector<uint16_t>* families) {
  Word g{textHash(w), byteSet(w), uint16_t(textHash(soundex(w))), 0};
  for (uint16_t f : families ? *families : givenNameFamilies(w)) g.families |= uint16_t(1u << (f & 15));
  return g;
}

// The most a name's link can weigh (weightOf's names) in one reading, from
// the counts of its parts, in quarters rounded up with room for the
// rounding of the sums: no less than m / (share of given * share of
// surname) with m at most 0.9, an initial's 0.3 / (1 / 20) and a blank
// given name's share of 1, as the shares of the other name are no less.
uint8_t nameMost(const ScoreContext& ctx, const NameForm& n, bool swapped) {
  const NameParts parts = namePartsOf(n, swapped);
  const double surname = double(countOf(ctx.counts, parts.surname)) / ctx.board;
  double most = std::max({0.0, std::log2(0.9 / surname), std::log2(agreement(EvidenceKind::Initial) * 20 / surname)});
  if (parts.given != 0)
    most = std::max(most, std::log2(0.9 / (double(countOf(ctx.counts, parts.given)) / ctx.board * surname)));
  return uint8_t(std::min(255.0, std::ceil((most + 1.0 / 64) * 4)));
}

// A quarter count of nameMost as a weight.
double quarters(uint8_t q) { return q == 255 ? INFINITY : q / 4.0; }

// The glance of an account from its forms for scoring (the counts made).
Glance glanceOf(const ScoreContext& ctx, const Forms& f) {
  Glance g{};
  g.voice = packedDigits(f.voice);
  g.data = packedDigits(f.data);
  g.handleBytes = byteSet(f.handle);
  g.wholeBytes = byteSet(f.handleWhole);
  g.flags = uint8_t((f.handle.empty() ? 0 : kHasHandle) | (f.name.surname.empty() ? 0 : kHasName) |
                    (f.name.reversible ? kReversible : 0));
  g.given = glanceWord(f.name.given, f.name.givenFamilies);
  g.surname = glanceWord(f.name.surname, f.name.surnameFamilies);
  g.givenFirst = f.name.given.empty() ? 0 : uint8_t(f.name.given[0]);
  g.surnameFirst = f.name.surname.empty() ? 0 : uint8_t(f.name.surname[0]);
  g.flags |= uint8_t((f.name.given.size() == 1 ? kGivenByte : 0) | (f.name.surname.size() == 1 ? kSurnameByte : 0));
  for (const std::string& m : f.name.middles)
    if (m.size() >= 2) g.flags |= kJoinable;
  if (!f.name.surname.empty()) {
    g.nameMost = nameMost(ctx, f.name, false);
    g.swappedMost = nameMost(ctx, f.name, true);
  }
  // The password field holds eight bytes, upper-casing keeps their count.
  g.passwordLength = uint8_t(std::min(f.password.size(), g.password.size()));
  std::copy_n(std::string_view(f.password).data(), g.passwordLength, g.password.data());
  return g;
}

// The most the phones and the handle can weigh in the first look, where
// every value counts as held by the pair alone (weightOf without shared
// keys).
struct GlanceBounds {
  double sameNumber = 0, localNumber = 0, nearNumber = 0, handle = 0, password = 0;
  double least = 0;  // the least total whose score passes
};

// The least total whose score is at least minScore (scoreOf does not fall
// as the total grows): found among the doubles in their order.
double leastPassing(const ScoreContext& ctx, double minScore) {
  if (scoreOf(ctx, -INFINITY) >= minScore) return -INFINITY;
  if (!(scoreOf(ctx, DBL_MAX) >= minScore)) return INFINITY;
  // Non-negative doubles order as their bits do; totals below zero never
  // pass a first look.
  uint64_t lo = 0, hi = std::bit_cast<uint64_t>(DBL_MAX);
  if (scoreOf(ctx, 0.0) >= minScore) return 0.0;
  while (hi - lo > 1) {
    const uint64_t mid = lo + (hi - lo) / 2;
    (scoreOf(ctx, std::bit_cast<double>(mid)) >= minScore ? hi : lo) = mid;
  }
  return std::bit_cast<double>(hi);
}

// The bounds of a board and a least score.
GlanceBounds glanceBounds(const ScoreContext& ctx, double minScore) {
  auto most = [&ctx](std::initializer_list<EvidenceKind> kinds) {
    double w = 0;
    for (EvidenceKind k : kinds) w = std::max(w, weightOf(ctx, k, nullptr));
    return w;
  };
  GlanceBounds b;
  b.sameNumber = most({EvidenceKind::SameDigits, EvidenceKind::VoiceData});
  b.localNumber = most({EvidenceKind::AreaCode, EvidenceKind::OtherAreaCode});
  b.nearNumber = most({EvidenceKind::OneDigit, EvidenceKind::SwappedDigits});
  b.handle = most({EvidenceKind::HandleFolded, EvidenceKind::HandleTypo});
  b.password = most({EvidenceKind::PasswordCase, EvidenceKind::PasswordTrailingDigit, EvidenceKind::PasswordOneChar});
  b.least = leastPassing(ctx, minScore);
  return b;
}

// The most the phones of a pair can weigh, each against each: the same
// digits, the same local number, or a local number two digits off at most
// (one changed, two swapped) under the same area code or against one
// without it (comparePhones).
double phoneGlance(const GlanceBounds& b, const Glance& x, const Glance& y) {
  double w = 0;
  for (uint64_t p : {x.voice, x.data})
    for (uint64_t q : {y.voice, y.data}) {
      if (p == 0 || q == 0) continue;
      if (p == q) {
        w = std::max(w, b.sameNumber);
        continue;
      }
      constexpr uint64_t kLocal = (uint64_t(1) << 28) - 1;
      const uint64_t local = (p ^ q) & kLocal;
      if (local == 0) {
        w = std::max(w, b.localNumber);
        continue;
      }
      const uint64_t lp = p >> 60, lq = q >> 60;
      if (lp != lq ? std::min(lp, lq) != 7 : (p ^ q) > kLocal) continue;
      const uint64_t differ = (local | local >> 1 | local >> 2 | local >> 3) & 0x1111111u;
      // At most two digits apart: no bit left once the lowest two are cleared.
      const uint64_t rest = differ & (differ - 1);
      if ((rest & (rest - 1)) == 0) w = std::max(w, b.nearNumber);
    }
  return w;
}

// Whether two names, read as given, may link with a positive weight
// (compareOriented): 2 when their surnames may be equal, 1 when only
// their given names are alike (equal or of one family) and their surnames
// a few edits apart or of one Soundex code (a typing error or a surname
// that sounds alike: agreement() at most 0.05), else 0.  Under one surname
// the given names are equal, of one family, a few edits apart (unless the
// table knows both) or an initial of the other; a blank given name may
// match anything here.
int namesGlance(const Word& givenA, uint16_t firstA, const Word& surnameA, const Word& givenB, uint16_t firstB,
                const Word& surnameB) {
  const bool same = surnameA.hash == surnameB.hash;
  if (!same && bitsApart(surnameA.bytes, surnameB.bytes) > 4 && surnameA.sound != surnameB.sound) return 0;
  if (firstA == 0 || firstB == 0) return same ? 2 : 0;
  const bool alike = givenA.hash == givenB.hash || (givenA.families & givenB.families) != 0;
  const bool typo = (givenA.families == 0 || givenB.families == 0) && bitsApart(givenA.bytes, givenB.bytes) <= 4;
  // Typing errors in both parts weigh a tenth of one (kExtraTypoAgreement):
  // far below what another surname takes off.
  if (!same) return alike || typo ? 1 : 0;
  const bool initial = (firstA | firstB) >= 256 && uint8_t(firstA) == uint8_t(firstB);
  return alike || typo || initial ? 2 : 0;
}

// Whether a pair may weigh enough to pass the least score: the sum of the
// most each field can weigh, added in evidenceOf's order and with its
// weight for each further linked field, is no less than what evidenceOf
// finds, so a pair whose sum cannot pass cannot pass the first look.
bool mayPass(const ScoreContext& ctx, const GlanceBounds& b, const Glance& x, const Glance& y) {
  double total = 0;
  int linked = 0;
  auto add = [&](double w) {
    total += w;
    linked += w >= kLinkedField;
  };
  if ((x.flags & y.flags & kHasHandle) && (bitsApart(x.handleBytes, y.handleBytes) <= 4 || bitsApart(x.wholeBytes, y.wholeBytes) <= 4))
    add(b.handle);
  // Any other link of the names weighs less than nothing; one of other
  // surnames, 0.05 / 0.9 at most of what the same surname could.
  if (x.flags & y.flags & kHasName) {
    const uint16_t gx = givenFirst(x), sx = surnameFirst(x), gy = givenFirst(y), sy = surnameFirst(y);
    // A name of one word against a longer one (a part of it), or a name
    // whose words a joined reading may join, weighs by parts that the
    // glance does not hold: no bound.
    if (((gx == 0) != (gy == 0)) || ((x.flags | y.flags) & kJoinable)) {
      add(INFINITY);
    } else {
      int names = namesGlance(x.given, gx, x.surname, y.given, gy, y.surname);
      if ((x.flags | y.flags) & kReversible)
        names = std::max({names, namesGlance(x.given, gx, x.surname, y.surname, sy, y.given),
                          namesGlance(x.surname, sx, x.given, y.given, gy, y.surname)});
      // A link weighs in the reading as written of one name at least (evidenceOf).
      const double most =
          std::max(std::min(quarters(x.nameMost), quarters(std::max(y.nameMost, y.swappedMost))),
                   std::min(quarters(std::max(x.nameMost, x.swappedMost)), quarters(y.nameMost)));
      if (names > 0) add(std::max(0.0, most - (names == 2 ? 0 : kOtherSurname)));
    }
  }
  if (const double w = phoneGlance(b, x, y); w > 0) add(w);
  // The total with the password's weight; the passwords are compared only
  // when the most they could weigh decides.
  auto passes = [&](double password) {
    double sum = total + password;
    const int links = linked + (password >= kLinkedField);
    if (sum <= 0) return false;
    if (links > 1) sum += kFurtherField * (links - 1);
    return sum >= b.least;
  };
  if (x.passwordLength == 0 || y.passwordLength == 0) return passes(0);
  if (!passes(b.password)) return false;
  if (passes(0)) return true;
  const std::string_view pa(x.password.data(), x.passwordLength), pb(y.password.data(), y.passwordLength);
  if (auto k = comparePasswords(pa, pb); k || cutAfterInsert(pa, pb))
    return passes(weightOf(ctx, k ? *k : EvidenceKind::PasswordOneChar, nullptr));
  return passes(0);
}

// Asks the processor to bring the bytes into its cache (where it can).
void fetchAhead(const void* at, size_t bytes) {
#if defined(__GNUC__) || defined(__clang__)
  // Every line of 64 bytes that the bytes touch, the last one too.
  const uintptr_t first = reinterpret_cast<uintptr_t>(at) & ~uintptr_t(63);
  for (uintptr_t line = first; line < reinterpret_cast<uintptr_t>(at) + bytes; line += 64)
    __builtin_prefetch(reinterpret_cast<const void*>(line));
#else
  (void)at;
  (void)bytes;
#endif
}

// The threads of a run: the machine's cores, at most `most` (the whole
// board holds keys for each, one account's pass next to nothing).
int threadCount(const SimilarOptions& o, unsigned most = 8) {
  if (o.threads > 0) return o.threads;
  return int(std::clamp(std::thread::hardware_concurrency(), 1u, most));
}

// Splits [0, n) into parts ranges; range p is [bounds[p], bounds[p + 1]).
std::vector<size_t> splitRange(size_t n, size_t parts) {
  std::vector<size_t> bounds(parts + 1);
  for (size_t p = 0; p <= parts; ++p) bounds[p] = n * p / parts;
  return bounds;
}

// Scores the candidate pairs (ascending, as indexes of accounts) on the
// threads; keeps those that pass the options.  forms, when given, holds
// the forms of every account, made once, and glances, their glances, which
// turn away most pairs before their forms are looked at.
std::vector<SimilarPair> scorePairs(const ScoreContext& ctx, const std::vector<std::vector<uint64_t>>& lists,
                                    const SimilarOptions& o, int threads, const BoardForms* forms = nullptr,
                                    const Glance* glances = nullptr) {
  const GlanceBounds bounds = glanceBounds(ctx, o.minScore);
  // The lists one after the other; each thread takes one stretch of them.
  std::vector<size_t> starts{0};
  for (const auto& l : lists) starts.push_back(starts.back() + l.size());
  const size_t total = starts.back();
  // The pairs [begin, end) of the lists one after the other, into out.
  auto takePairs = [&](size_t begin, size_t end, std::vector<uint64_t>& out) {
    out.clear();
    size_t l = size_t(std::upper_bound(starts.begin(), starts.end(), begin) - starts.begin()) - 1;
    for (size_t at = begin - starts[l]; out.size() < end - begin; ++l, at = 0) {
      const size_t take = std::min(lists[l].size() - at, end - begin - out.size());
      out.insert(out.end(), lists[l].begin() + ptrdiff_t(at), lists[l].begin() + ptrdiff_t(at + take));
    }
  };
  const size_t parts = std::max<size_t>(1, std::min<size_t>(size_t(threads), total / 256 + 1));
  // The threads take stretches of the pairs in turn, so that one slowed
  // or given costlier pairs holds the others up little; the result is
  // sorted whole, so which thread scored a pair does not matter.
  constexpr size_t kStretch = 4096;
  std::atomic<size_t> nextStretch{0};
  std::vector<std::vector<SimilarPair>> found(parts);
  runInParts(parts, [&](size_t p) {
    std::vector<uint64_t> keysA, keysB, shared, stretch;
    Forms fa, fb;  // made here when there are no forms made ahead
    const Forms* pa = &fa;
    LazySubject exactA;
    bool keysAMade = false;
    SimilarPair pair;
    for (;;) {
      const size_t begin = nextStretch.fetch_add(1, std::memory_order_relaxed) * kStretch;
      if (begin >= total) break;
      const size_t end = std::min(total, begin + kStretch);
      takePairs(begin, end, stretch);
      size_t current = SIZE_MAX;
      for (size_t i = begin; i < end; ++i) {
        const uint64_t at = stretch[i - begin];
        const size_t ia = size_t(at >> 32), ib = size_t(at & 0xFFFFFFFFu);
        // The forms (or the glance) of the second account of a pair a few
        // further on are fetched into the cache meanwhile: on a large board
        // they are anywhere in memory.
        constexpr size_t kAhead = 6;
        if (glances && i + kAhead < end) {
          fetchAhead(&glances[size_t(stretch[i + kAhead - begin] & 0xFFFFFFFFu)], sizeof(Glance));
        } else if (forms && i + kAhead < end) {
          const size_t ahead = size_t(stretch[i + kAhead - begin] & 0xFFFFFFFFu);
          fetchAhead(&(*forms)[ahead], sizeof(Forms));
        }
        if (glances && !mayPass(ctx, bounds, glances[ia], glances[ib])) continue;
        if (ia != current) {
          if (forms) pa = &(*forms)[ia];
          else fa = formsOf(ctx.accounts[ia], ctx.allowed, true);
          keysAMade = false;
          exactA.made = false;
          current = ia;
        }
        if (!forms) fb = formsOf(ctx.accounts[ib], ctx.allowed, true);
        if (!scorePair(ctx, o, ia, ib, *pa, forms ? (*forms)[ib] : fb, exactA, keysA, keysAMade, keysB, shared, pair))
          continue;
        if (pair.score < o.minScore) continue;
        if (pair.exactReasons != 0 && !o.includeExact) continue;
        found[p].push_back(std::move(pair));
      }
    }
  });
  std::vector<SimilarPair> out;
  for (auto& part : found)
    for (SimilarPair& sp : part) out.push_back(std::move(sp));
  std::sort(out.begin(), out.end(), [](const SimilarPair& x, const SimilarPair& y) {
    if (x.score != y.score) return x.score > y.score;
    return x.a != y.a ? x.a < y.a : x.b < y.b;
  });
  return out;
}

// What an account's keys of a kind are made from, as one hash a field:
// its given name and surname, its folded handle with its number, its
// phones (either order) and its password; 0 where there is none.  A key
// that two accounts of equal values share comes from a value both hold (a
// reading of the name, a phone), and so does an exact key (the given name
// and surname of that reading, the phone's digits, the handle, the
// password) whose holders all hold the key and whose cap is at least as
// wide: that key makes their pair.
std::array<uint64_t, 4> exactSources(const Forms& f) {
  std::array<uint64_t, 4> out{};
  if (!f.name.surname.empty() && !f.name.given.empty())
    out[0] = keyHash(kNameGiven, {{f.name.given}, {"|"}, {f.name.surname}});
  if (!f.handleWhole.empty()) out[1] = keyHash(kHandleWhole, f.handleWhole);
  std::string_view p = f.voice, q = f.data;
  if (q < p) std::swap(p, q);
  if (!q.empty()) out[2] = keyHash(kPhoneDigits, {{p}, {"|"}, {q}});
  if (!f.password.empty()) out[3] = keyHash(kPasswordUpper, f.password);
  return out;
}

// Which of exactSources a key of this tag is made from, when the exact
// key of that value makes the pairs of its equal holders; -1 otherwise.
int sourceOf(uint64_t tag) {
  switch (tag) {
    case kNameNear:
    case kNameFamily:
    case kNameFamilySound:
    case kNameInitial:
    case kNameSound: return 0;
    case kHandleNear: return 1;
    case kPhoneLocal:
    case kPhoneNear: return 2;
    case kPasswordStem:
    case kPasswordNear: return 3;
    default: return -1;
  }
}

// Every pair of the whole board: the keys of all accounts, grouped by
// bucket on the threads, counted, and joined into pairs.
std::vector<SimilarPair> wholeBoard(const std::vector<CompactAccount>& accounts, const BoardSettings& config,
                                    const SimilarOptions& o) {
  const int threads = threadCount(o);
  const AllowedNumbers allowed = allowedNumbers(config);
  std::vector<uint32_t> active;
  for (size_t i = 0; i < accounts.size(); ++i)
    if (accounts[i].level > 0) active.push_back(uint32_t(i));
  const int ownerBits = std::max(1, int(std::bit_width(active.size())));
  const uint64_t ownerMask = (uint64_t(1) << ownerBits) - 1;
  KeyCounts counts;
  counts.keep = ~ownerMask;

  // Keys, packed with their owner (an index into active), by part and
  // bucket; the threads take stretches of accounts in turn, so that one
  // slowed by the machine's load holds the others up little (the order of
  // the keys in a bucket does not matter: it is sorted).
  const size_t parts = size_t(std::max(1, std::min<int>(threads, int(active.size() / 1024 + 1))));
  constexpr size_t kAccountStretch = 2048;
  // What each account's keys are made from: a run of near or partial keys
  // (one-deletion forms, Soundex codes, a phone with digits open) joins
  // two accounts of equal values once for each such key, where their
  // exact key makes the pair already.
  std::vector<std::array<uint64_t, 4>> sources(active.size());
  std::atomic<size_t> nextAccounts{0};
  std::vector<std::array<std::vector<uint64_t>, kBuckets>> keys(parts);
  runInParts(parts, [&](size_t p) {
    std::vector<uint64_t> own;
    // The buckets are reserved from the keys of the part's first stretch
    // (keys spread evenly over them) for a part's share of the accounts,
    // and grow by a quarter past it.
    bool reserved = false;
    size_t sampled = 0, sampledAccounts = 0;
    for (;;) {
      const size_t begin = nextAccounts.fetch_add(kAccountStretch, std::memory_order_relaxed);
      if (begin >= active.size()) break;
      const size_t end = std::min(active.size(), begin + kAccountStretch);
      for (size_t k = begin; k < end; ++k) {
        const Forms f = formsOf(accounts[active[k]], allowed);
        keysOf(f, own, nullptr, false);
        sources[k] = exactSources(f);
        sampled += own.size();
        for (uint64_t key : own) {
          std::vector<uint64_t>& b = keys[p][bucketOf(key)];
          if (b.size() == b.capacity()) b.reserve(b.size() + b.size() / 4 + 64);
          b.push_back((key & ~ownerMask) | k);
        }
      }
      sampledAccounts += end - begin;
      if (!reserved) {
        const size_t each = sampled * active.size() / parts / sampledAccounts / kBuckets;
        for (auto& b : keys[p]) b.reserve(each + each / 16 + 64);
        reserved = true;
      }
    }
  });

  // Per bucket, the buckets taken in turn by the threads: sorted, counted,
  // and each key's block made into pairs of accounts, by thread and pair
  // list (by the first account's number, its top bits: about four lists
  // a thread).  An account holds a key once: the repeats of its keys, and
  // of their kept bits, are dropped here.
  const int listShift = std::max(0, int(std::bit_width(accounts.size())) - int(std::bit_width(4 * parts - 1)));
  const size_t pairLists = (accounts.size() >> listShift) + 1;
  std::vector<std::vector<std::vector<uint64_t>>> pairsOut(parts, std::vector<std::vector<uint64_t>>(pairLists));
  std::atomic<size_t> nextBucket{0};
  runInParts(parts, [&](size_t p) {
    std::vector<uint64_t> all;
    // A pair that shares several keys comes once from each: a list is
    // rid of its repeats whenever it has doubled since, to keep it small.
    std::vector<size_t> tidyAt(pairLists, size_t(1) << 18);
    auto tidy = [](std::vector<uint64_t>& list) {
      sortValues(list);
      list.erase(std::unique(list.begin(), list.end()), list.end());
    };
    for (;;) {
      const size_t b = nextBucket.fetch_add(1, std::memory_order_relaxed);
      if (b >= kBuckets) break;
      for (size_t q = 0; q < pairLists; ++q)
        if (pairsOut[p][q].size() >= tidyAt[q]) {
          tidy(pairsOut[p][q]);
          tidyAt[q] = std::max(tidyAt[q], 2 * pairsOut[p][q].size());
        }
      all.clear();
      for (size_t q = 0; q < parts; ++q) {
        all.insert(all.end(), keys[q][b].begin(), keys[q][b].end());
        std::vector<uint64_t>().swap(keys[q][b]);
      }
      sortValues(all);
      all.erase(std::unique(all.begin(), all.end()), all.end());
      for (size_t i = 0; i < all.size();) {
        const uint64_t key = all[i] & ~ownerMask;
        size_t j = i + 1;
        while (j < all.size() && (all[j] & ~ownerMask) == key) ++j;
        const size_t n = j - i;
        if (n >= 2) {
          counts.buckets[b].push_back(withCount(key, n, counts.keep));
          const int source = sourceOf(key >> kTagShift);
          if (n <= blockCap(key))
            for (size_t x = i; x < j; ++x) {
              const size_t kx = size_t(all[x] & ownerMask);
              const uint64_t ia = active[kx];
              std::vector<uint64_t>& list = pairsOut[p][ia >> listShift];
              for (size_t y = x + 1; y < j; ++y) {
                const size_t ky = size_t(all[y] & ownerMask);
                if (source >= 0 && sources[kx][size_t(source)] == sources[ky][size_t(source)]) continue;
                list.push_back(ia << 32 | active[ky]);
              }
            }
        }
        i = j;
      }
    }
  });
  keys.clear();

  // Each pair list in ascending order without repeats, no larger than it,
  // then the forms and the glance of every active account, made once for
  // all its pairs (the glance weighs its name by the counts): the lists,
  // then the stretches of accounts, taken in turn by the threads.
  indexCounts(counts, size_t(threads));
  ScoreContext ctx{accounts, config, counts, allowed, std::max(kLeastBoard, double(active.size()))};
  std::vector<std::vector<uint64_t>> pairs(pairLists);
  BoardForms forms;
  // Written by the threads as their forms are made; those of inactive
  // accounts are never read.
  const std::unique_ptr<Glance[]> glances = std::make_unique_for_overwrite<Glance[]>(accounts.size());
  const size_t stretch = size_t(1) << BoardForms::kShift;
  forms.stretches.resize((accounts.size() + stretch - 1) / stretch);
  std::atomic<size_t> nextList{0}, nextForms{0};
  runInParts(parts, [&](size_t) {
    for (size_t q; (q = nextList.fetch_add(1, std::memory_order_relaxed)) < pairLists;) {
      size_t total = 0;
      for (size_t p = 0; p < parts; ++p) total += pairsOut[p][q].size();
      pairs[q].reserve(total);
      for (size_t p = 0; p < parts; ++p) {
        pairs[q].insert(pairs[q].end(), pairsOut[p][q].begin(), pairsOut[p][q].end());
        std::vector<uint64_t>().swap(pairsOut[p][q]);
      }
      sortValues(pairs[q]);
      pairs[q].erase(std::unique(pairs[q].begin(), pairs[q].end()), pairs[q].end());
      pairs[q].shrink_to_fit();
    }
    for (size_t c; (c = nextForms.fetch_add(1, std::memory_order_relaxed)) < forms.stretches.size();) {
      const size_t begin = c * stretch, end = std::min(accounts.size(), begin + stretch);
      std::vector<Forms>& made = forms.stretches[c];
      made.resize(end - begin);
      for (size_t i = begin; i < end; ++i)
        if (accounts[i].level > 0) {
          made[i - begin] = formsOf(accounts[i], allowed, true);
          glances[i] = glanceOf(ctx, made[i - begin]);
        }
    }
  });
  pairsOut.clear();
  std::vector<SimilarPair> found = scorePairs(ctx, pairs, o, threads, &forms, glances.get());
  // The forms freed on the threads: a million accounts' take a while on one.
  std::atomic<size_t> nextFreed{0};
  runInParts(parts, [&](size_t) {
    for (size_t c; (c = nextFreed.fetch_add(1, std::memory_order_relaxed)) < forms.stretches.size();)
      std::vector<Forms>().swap(forms.stretches[c]);
  });
  return found;
}

// What one part of the pass over the board found: how many accounts hold
// each of the subject's keys, up to a key's cap + 1 of them in full, and
// the name parts' count keys of every account it read.
struct PassPart {
  size_t active = 0;
  std::vector<uint32_t> counts;
  std::vector<std::vector<std::pair<uint32_t, CompactAccount>>> holders;
  std::vector<uint64_t> nameParts;
};

// One pass over the board for the subject (user subject + 1), keys kept to
// the bits that ownerBits leaves: each other account's keys are made only
// where they may be one of the subject's, and checked against them.
std::vector<PassPart> subjectPass(const Forms& subjectForms, const std::vector<uint64_t>& subjectKeys,
                                  size_t subject, const AccountSource& source, int threads, int ownerBits,
                                  const AllowedNumbers& allowed) {
  const uint64_t keep = ~((uint64_t(1) << ownerBits) - 1);
  const KeyGate gate = keyGate(subjectForms);
  std::vector<PassPart> found(size_t(std::max(1, threads)));
  for (PassPart& part : found) {
    part.counts.assign(subjectKeys.size(), 0);
    part.holders.resize(subjectKeys.size());
  }
  source(found.size(), [&](size_t p, size_t first, const CompactAccount* block, size_t n) {
    PassPart& part = found[p];
    std::vector<uint64_t> own;
    for (size_t at = 0; at < n; ++at) {
      const size_t i = first + at;
      if (block[at].level <= 0 || i == subject) continue;
      ++part.active;
      keysOf(formsOf(block[at], allowed), own, &gate);
      for (uint64_t& k : own) {
        k &= keep;
        const uint64_t tag = k >> kTagShift;
        if (tag == kGivenCount || tag == kSurnameCount) part.nameParts.push_back(k);
      }
      std::sort(own.begin(), own.end());
      own.erase(std::unique(own.begin(), own.end()), own.end());
      size_t s = 0;
      for (uint64_t k : own) {
        while (s < subjectKeys.size() && subjectKeys[s] < k) ++s;
        if (s == subjectKeys.size()) break;
        if (subjectKeys[s] != k) continue;
        ++part.counts[s];
        if (part.holders[s].size() <= blockCap(k)) part.holders[s].emplace_back(uint32_t(i), block[at]);
      }
    }
  });
  return found;
}

// The pairs of one account: the subject's keys first, then one pass over
// the others counting them and keeping the accounts that share them (a
// second pass only when fewer than half the accounts are active, which
// narrows the keys); the pairs are scored among the accounts kept.
AccountPairs oneAccount(const CompactAccount& subjectAccount, size_t subject, const AccountSource& source,
                        size_t records, const BoardSettings& config, const SimilarOptions& o) {
  if (subjectAccount.level <= 0) return {};
  const int threads = threadCount(o, 16);
  const AllowedNumbers allowed = allowedNumbers(config);
  const Forms subjectForms = formsOf(subjectAccount, allowed);
  std::vector<uint64_t> fullKeys;
  keysOf(subjectForms, fullKeys);
  int ownerBits = std::max(1, int(std::bit_width(records)));
  std::vector<uint64_t> subjectKeys;
  std::vector<PassPart> found;
  size_t activeCount = 0;
  for (;;) {
    const uint64_t keep = ~((uint64_t(1) << ownerBits) - 1);
    subjectKeys = fullKeys;
    for (uint64_t& k : subjectKeys) k &= keep;
    std::sort(subjectKeys.begin(), subjectKeys.end());
    subjectKeys.erase(std::unique(subjectKeys.begin(), subjectKeys.end()), subjectKeys.end());
    found = subjectPass(subjectForms, subjectKeys, subject, source, threads, ownerBits, allowed);
    activeCount = 1;
    for (const PassPart& part : found) activeCount += part.active;
    const int exactBits = std::max(1, int(std::bit_width(activeCount)));
    if (exactBits == ownerBits) break;
    ownerBits = exactBits;
  }
  const uint64_t keep = ~((uint64_t(1) << ownerBits) - 1);

  // The subject holds each of its own keys once.
  KeyCounts counts;
  counts.keep = keep;
  // The accounts scored: the subject and the holders of keys within their
  // caps, ascending by number, so that their order is the board's.
  std::map<uint32_t, CompactAccount> kept;
  kept.emplace(uint32_t(subject), subjectAccount);
  std::vector<uint32_t> partners;
  for (size_t s = 0; s < subjectKeys.size(); ++s) {
    size_t n = 1;
    for (const PassPart& part : found) n += part.counts[s];
    const uint64_t tag = subjectKeys[s] >> kTagShift;
    if (n < 2 || tag == kGivenCount || tag == kSurnameCount) continue;
    counts.buckets[bucketOf(subjectKeys[s])].push_back(withCount(subjectKeys[s], n, keep));
    if (n > blockCap(subjectKeys[s])) continue;
    for (const PassPart& part : found)
      for (const auto& [i, account] : part.holders[s]) {
        kept.emplace(i, account);
        partners.push_back(i);
      }
  }
  // How many accounts hold the name parts that scoring may weigh: those
  // of the accounts kept, read either way round.
  std::vector<uint64_t> needed;
  for (const auto& [i, account] : kept) {
    const Forms f = formsOf(account, allowed);
    if (f.name.surname.empty()) continue;
    for (const NameForm& n : {f.name, swappedName(f.name)}) {
      if (n.surname.empty()) continue;
      const NameParts parts = namePartsOf(n);
      for (uint64_t k : {parts.given, parts.surname})
        if (k != 0) needed.push_back(k & keep);
    }
  }
  std::sort(needed.begin(), needed.end());
  needed.erase(std::unique(needed.begin(), needed.end()), needed.end());
  std::vector<std::vector<uint32_t>> held(found.size(), std::vector<uint32_t>(needed.size(), 0));
  runInParts(found.size(), [&](size_t p) {
    for (uint64_t k : found[p].nameParts) {
      auto it = std::lower_bound(needed.begin(), needed.end(), k);
      if (it != needed.end() && *it == k) ++held[p][size_t(it - needed.begin())];
    }
  });
  for (size_t x = 0; x < needed.size(); ++x) {
    uint32_t n = uint32_t(std::binary_search(subjectKeys.begin(), subjectKeys.end(), needed[x]));
    for (const auto& h : held) n += h[x];
    if (n >= 2) counts.buckets[bucketOf(needed[x])].push_back(withCount(needed[x], n, keep));
  }
  for (auto& b : counts.buckets) std::sort(b.begin(), b.end());
  std::vector<CompactAccount> local;
  std::vector<uint32_t> numberOf;  // local index to account index
  for (const auto& [i, account] : kept) {
    numberOf.push_back(i);
    local.push_back(account);
  }
  auto localOf = [&numberOf](uint32_t i) {
    return uint64_t(std::lower_bound(numberOf.begin(), numberOf.end(), i) - numberOf.begin());
  };
  const uint64_t self = localOf(uint32_t(subject));
  std::vector<uint64_t> pairs;
  for (uint32_t i : partners) {
    const uint64_t other = localOf(i);
    pairs.push_back(std::min(other, self) << 32 | std::max(other, self));
  }
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  ScoreContext ctx{local, config, counts, allowed, std::max(kLeastBoard, double(activeCount))};
  AccountPairs out;
  out.pairs = scorePairs(ctx, {pairs}, o, threads);
  for (SimilarPair& p : out.pairs) {
    p.a = int32_t(numberOf[size_t(p.a - 1)] + 1);
    p.b = int32_t(numberOf[size_t(p.b - 1)] + 1);
    out.partners.push_back(kept.at(uint32_t((p.a == int32_t(subject + 1) ? p.b : p.a) - 1)));
  }
  return out;
}

}  // namespace

std::vector<SimilarPair> findSimilarPairs(const std::vector<CompactAccount>& accounts, const BoardSettings& config,
                                          const SimilarOptions& options) {
  if (options.account == 0) return wholeBoard(accounts, config, options);
  const size_t subject = size_t(options.account - 1);
  if (options.account < 1 || subject >= accounts.size()) return {};
  return findAccountPairs(accounts[subject], options.account, accountsInParts(accounts), accounts.size(), config,
                          options)
      .pairs;
}

AccountSource accountsInParts(const std::vector<CompactAccount>& accounts) {
  return [&accounts](size_t parts, const AccountVisit& visit) {
    parts = std::max<size_t>(1, std::min(parts, accounts.size() / 1024 + 1));
    const std::vector<size_t> bounds = splitRange(accounts.size(), parts);
    runInParts(parts, [&](size_t p) { visit(p, bounds[p], accounts.data() + bounds[p], bounds[p + 1] - bounds[p]); });
  };
}

AccountPairs findAccountPairs(const CompactAccount& subject, int32_t number, const AccountSource& source,
                              size_t records, const BoardSettings& config, const SimilarOptions& options) {
  if (number < 1 || size_t(number) > records) return {};
  return oneAccount(subject, size_t(number - 1), source, records, config, options);
}

std::vector<std::vector<int32_t>> similarGroups(const std::vector<SimilarPair>& pairs) {
  std::map<int32_t, int32_t> parent;
  auto find = [&parent](int32_t x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  };
  std::vector<int32_t> order;  // accounts as the pairs first name them
  for (const SimilarPair& p : pairs)
    for (int32_t x : {p.a, p.b})
      if (parent.emplace(x, x).second) order.push_back(x);
  for (const SimilarPair& p : pairs) {
    int32_t ra = find(p.a), rb = find(p.b);
    if (ra != rb) parent[std::max(ra, rb)] = std::min(ra, rb);
  }
  std::map<int32_t, size_t> groupOf;
  std::vector<std::vector<int32_t>> groups;
  for (int32_t x : order) {
    auto [it, fresh] = groupOf.emplace(find(x), groups.size());
    if (fresh) groups.emplace_back();
    groups[it->second].push_back(x);
  }
  for (auto& g : groups) std::sort(g.begin(), g.end());
  return groups;
}

const char* fieldName(EvidenceField f) {
  switch (f) {
    case EvidenceField::Handle: return "Handle";
    case EvidenceField::RealName: return "RealName";
    case EvidenceField::VoicePhone: return "VoicePhone";
    case EvidenceField::DataPhone: return "DataPhone";
    case EvidenceField::Password: return "Password";
  }
  return "";
}

const char* kindName(EvidenceKind k) {
  switch (k) {
    case EvidenceKind::Exact: return "exact";
    case EvidenceKind::SameDigits: return "same-digits";
    case EvidenceKind::VoiceData: return "voice-data-swapped";
    case EvidenceKind::AreaCode: return "area-code";
    case EvidenceKind::OtherAreaCode: return "other-area-code";
    case EvidenceKind::OneDigit: return "one-digit";
    case EvidenceKind::SwappedDigits: return "swapped-digits";
    case EvidenceKind::SameName: return "folded";
    case EvidenceKind::MiddleName: return "middle-name";
    case EvidenceKind::Nickname: return "nickname";
    case EvidenceKind::Initial: return "initial";
    case EvidenceKind::NameTypo: return "typo";
    case EvidenceKind::SoundsAlike: return "sounds-alike";
    case EvidenceKind::OtherGivenName: return "other-given-name";
    case EvidenceKind::HandleFolded: return "folded";
    case EvidenceKind::HandleTypo: return "typo";
    case EvidenceKind::PasswordCase: return "case";
    case EvidenceKind::PasswordTrailingDigit: return "trailing-digit";
    case EvidenceKind::PasswordOneChar: return "one-character";
    case EvidenceKind::NamePart: return "name-part";
  }
  return "";
}

const char* kindSentence(EvidenceKind k) {
  switch (k) {
    case EvidenceKind::Exact: return "the same, as the exact rules compare";
    case EvidenceKind::SameDigits: return "the same digits";
    case EvidenceKind::VoiceData: return "the same digits, voice and data swapped";
    case EvidenceKind::AreaCode: return "the same number with and without an area code";
    case EvidenceKind::OtherAreaCode: return "the same number under another area code";
    case EvidenceKind::OneDigit: return "one digit changed";
    case EvidenceKind::SwappedDigits: return "two neighbouring digits swapped";
    case EvidenceKind::SameName: return "the same name after folding case, spacing, punctuation and order";
    case EvidenceKind::MiddleName: return "a middle name added or dropped";
    case EvidenceKind::Nickname: return "a nickname of the same given name";
    case EvidenceKind::Initial: return "an initial for the given name";
    case EvidenceKind::NameTypo: return "one or two typing errors";
    case EvidenceKind::SoundsAlike: return "a surname that sounds alike";
    case EvidenceKind::OtherGivenName: return "the same surname under another given name (counts against)";
    case EvidenceKind::HandleFolded: return "the same after folding case, separators, look-alike digits and a trailing number";
    case EvidenceKind::HandleTypo: return "one or two typing errors";
    case EvidenceKind::PasswordCase: return "the same but for case";
    case EvidenceKind::PasswordTrailingDigit: return "the same but for a trailing number";
    case EvidenceKind::PasswordOneChar: return "one character apart";
    case EvidenceKind::NamePart: return "one part of the name alone";
  }
  return "";
}

}  // namespace twin
