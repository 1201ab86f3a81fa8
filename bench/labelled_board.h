// Labelled boards for the near-duplicate engine: realistic accounts
// (common given names and surnames at Zipf-like frequencies, a few area
// codes and crowded exchanges, handles from common words, a share of
// common passwords), relatives who share a surname and often a phone,
// namesakes, and planted second accounts of one caller that vary one or
// more fields the way a caller who signs up again does.  The truth names
// every planted pair with its class: strong (two fields linked, or one
// link that singles the pair out), weak (one link that many unrelated
// pairs share too) or hidden (nothing left to find).
#pragma once

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace twin::bench {

struct LabelledAccount {
  std::string handle, realName, voice, data, password;
  int16_t level = 20;
  uint32_t person = 0;  // accounts of one caller share it
};

enum class PairClass { Strong, Weak, Hidden };

struct PlantedPair {
  uint32_t a = 0, b = 0;  // indexes of accounts, a < b
  PairClass cls = PairClass::Strong;
  std::string links;  // what was kept alike, for reading
};

struct LabelledBoard {
  std::vector<LabelledAccount> accounts;
  std::vector<PlantedPair> planted;
};

struct BoardShape {
  size_t accounts = 100000;
  double nearShare = 0.01;      // second accounts of one caller
  double relativeShare = 0.03;  // relatives of an earlier account
  double namesakeShare = 0.002;  // a common name again, another person
  double corruptShare = 0.0;  // of the second accounts: each field varied a little, independently
  uint64_t seed = 1;
};

namespace labelled {

// splitmix64.
struct Rng {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint64_t below(uint64_t n) { return n == 0 ? 0 : next() % n; }
  bool chance(double p) { return double(next() >> 11) / double(1ull << 53) < p; }
  // An index in [0, n) with weight 1 / (i + 1) (Zipf, s = 1).
  size_t zipf(size_t n) {
    const double h = std::log(double(n) + 0.5) + 0.5772;
    const double u = double(next() >> 11) / double(1ull << 53) * h;
    size_t i = size_t(std::exp(u - 0.5772) - 0.5);
    return std::min(i, n - 1);
  }
};

inline const std::vector<std::string> kGiven = {
    "James", "Mary", "John", "Patricia", "Robert", "Jennifer", "Michael", "Linda", "William", "Elizabeth",
    "David", "Barbara", "Richard", "Susan", "Joseph", "Jessica", "Thomas", "Sarah", "Charles", "Karen",
    "Christopher", "Nancy", "Daniel", "Lisa", "Matthew", "Margaret", "Anthony", "Betty", "Donald", "Sandra",
    "Mark", "Ashley", "Paul", "Dorothy", "Steven", "Kimberly", "Andrew", "Emily", "Kenneth", "Donna",
    "Joshua", "Michelle", "Kevin", "Carol", "Brian", "Amanda", "George", "Melissa", "Edward", "Deborah",
    "Ronald", "Stephanie", "Timothy", "Rebecca", "Jason", "Laura", "Jeffrey", "Sharon", "Ryan", "Cynthia",
    "Jacob", "Kathleen", "Gary", "Amy", "Nicholas", "Shirley", "Eric", "Angela", "Jonathan", "Helen",
    "Stephen", "Anna", "Larry", "Brenda", "Justin", "Pamela", "Scott", "Nicole", "Brandon", "Samantha",
    "Benjamin", "Katherine", "Samuel", "Christine", "Frank", "Debra", "Gregory", "Rachel", "Raymond", "Catherine",
    "Alexander", "Carolyn", "Patrick", "Janet", "Jack", "Ruth", "Dennis", "Maria", "Jerry", "Heather",
    "Tyler", "Diane", "Aaron", "Virginia", "Jose", "Julie", "Henry", "Joyce", "Adam", "Victoria",
    "Douglas", "Olivia", "Nathan", "Kelly", "Peter", "Christina", "Zachary", "Lauren", "Kyle", "Joan",
    "Walter", "Evelyn", "Harold", "Judith", "Jeremy", "Megan", "Ethan", "Cheryl", "Carl", "Andrea",
    "Keith", "Hannah", "Roger", "Martha", "Gerald", "Jacqueline", "Christian", "Frances", "Terry", "Gloria",
    "Sean", "Ann", "Arthur", "Teresa", "Austin", "Kathryn", "Noah", "Sara", "Lawrence", "Janice",
    "Jesse", "Jean", "Joe", "Alice", "Bryan", "Madison", "Billy", "Doris", "Jordan", "Abigail",
    "Albert", "Julia", "Dylan", "Judy", "Bruce", "Grace", "Willie", "Denise", "Gabriel", "Amber",
    "Alan", "Marilyn", "Juan", "Beverly", "Logan", "Danielle", "Wayne", "Theresa", "Ralph", "Sophia",
    "Roy", "Marie", "Eugene", "Diana", "Randy", "Brittany", "Vincent", "Natalie", "Russell", "Isabella",
    "Louis", "Charlotte", "Philip", "Rose", "Bobby", "Alexis", "Johnny", "Kayla", "Bradley", "Zelda",
    "Thaddeus", "Octavia", "Barnaby", "Philippa", "Ignatius", "Cordelia", "Ezekiel", "Winifred", "Lucius", "Temperance",
};

inline const std::vector<std::string> kSurnames = {
    "Smith", "Johnson", "Williams", "Brown", "Jones", "Garcia", "Miller", "Davis", "Rodriguez", "Martinez",
    "Hernandez", "Lopez", "Gonzalez", "Wilson", "Anderson", "Thomas", "Taylor", "Moore", "Jackson", "Martin",
    "Lee", "Perez", "Thompson", "White", "Harris", "Sanchez", "Clark", "Ramirez", "Lewis", "Robinson",
    "Walker", "Young", "Allen", "King", "Wright", "Scott", "Torres", "Nguyen", "Hill", "Flores",
    "Green", "Adams", "Nelson", "Baker", "Hall", "Rivera", "Campbell", "Mitchell", "Carter", "Roberts",
    "Gomez", "Phillips", "Evans", "Turner", "Diaz", "Parker", "Cruz", "Edwards", "Collins", "Reyes",
    "Stewart", "Morris", "Morales", "Murphy", "Cook", "Rogers", "Gutierrez", "Ortiz", "Morgan", "Cooper",
    "Peterson", "Bailey", "Reed", "Kelly", "Howard", "Ramos", "Kim", "Cox", "Ward", "Richardson",
    "Watson", "Brooks", "Chavez", "Wood", "James", "Bennett", "Gray", "Mendoza", "Ruiz", "Hughes",
    "Price", "Alvarez", "Castillo", "Sanders", "Patel", "Myers", "Long", "Ross", "Foster", "Jimenez",
};

// Familiar forms a caller writes for a given name (some the engine's own
// table knows, some not).
inline const std::map<std::string, std::vector<std::string>> kFamiliar = {
    {"Robert", {"Bob", "Rob", "Bobby"}},  {"William", {"Bill", "Will", "Billy"}}, {"Elizabeth", {"Liz", "Beth", "Betsy"}},
    {"Margaret", {"Peggy", "Maggie", "Meg"}}, {"James", {"Jim", "Jimmy"}}, {"John", {"Jack", "Johnny"}},
    {"Richard", {"Rick", "Dick", "Rich"}}, {"Joseph", {"Joe", "Joey"}}, {"Thomas", {"Tom", "Tommy"}},
    {"Charles", {"Charlie", "Chuck"}}, {"Christopher", {"Chris"}}, {"Daniel", {"Dan", "Danny"}},
    {"Matthew", {"Matt"}}, {"Anthony", {"Tony"}}, {"Michael", {"Mike", "Mikey"}}, {"Patricia", {"Pat", "Patty", "Trish"}},
    {"Jennifer", {"Jen", "Jenny"}}, {"Susan", {"Sue", "Susie"}}, {"Katherine", {"Kate", "Kathy", "Katie"}},
    {"Steven", {"Steve"}}, {"Edward", {"Ed", "Ted", "Eddie"}}, {"Kenneth", {"Ken", "Kenny"}},
    {"Deborah", {"Deb", "Debbie"}}, {"Rebecca", {"Becky"}}, {"Samuel", {"Sam"}}, {"Alexander", {"Alex", "Xander"}},
    {"Benjamin", {"Ben"}}, {"Nicholas", {"Nick"}}, {"Timothy", {"Tim"}}, {"Jeffrey", {"Jeff"}},
    {"Gregory", {"Greg"}}, {"Raymond", {"Ray"}}, {"Lawrence", {"Larry"}}, {"Donald", {"Don"}},
    {"Ronald", {"Ron"}}, {"Andrew", {"Andy", "Drew"}}, {"Pamela", {"Pam"}}, {"Cynthia", {"Cindy"}},
    {"Victoria", {"Vicky", "Tori"}}, {"Samantha", {"Sam"}}, {"Zachary", {"Zach"}}, {"Frances", {"Fran"}},
    {"Abigail", {"Abby"}}, {"Winifred", {"Winnie"}}, {"Ezekiel", {"Zeke"}}, {"Theresa", {"Tess"}},
};

inline const std::vector<std::string> kWords = {
    "Dark", "Night", "Star", "Storm", "Ghost", "Steel", "Iron", "Shadow", "Wolf", "Hawk", "Rider", "Hacker",
    "Wizard", "Knight", "Raven", "Tiger", "Viper", "Dragon", "Falcon", "Phreak", "Modem", "Byte", "Coder",
    "Pirate", "Ranger", "Hunter", "Runner", "Joker", "Baron", "Angel", "Demon", "Ninja", "Sage", "Druid",
    "Thief", "Scout", "Pilot", "Agent", "Fox", "Bear", "Shark", "Eagle", "Cobra", "Lynx", "Neon", "Cyber",
    "Lone", "Wild", "Mad", "Cold", "Lucky", "Red", "Blue", "Black", "Grey", "Silent", "Rapid", "Turbo",
    "Mega", "Ultra", "Sonic", "Frozen", "Hidden", "Lost", "Rogue", "Swift", "Toxic", "Zero", "Prime", "Nova",
};

inline const std::vector<std::string> kCommonPasswords = {"PASSWORD", "LETMEIN", "SECRET", "QWERTY", "DRAGON",
                                                          "MONKEY", "12345678", "BBS", "MODEM", "MASTER"};

inline const char* const kSyllables[] = {"ka", "lo", "mi", "ne", "ru", "ta", "vo", "zi", "bra", "dre", "gli",
                                         "pro", "stu", "wen", "xy", "qua", "mar", "tel", "dor", "fin"};

inline const char* const kEnds[] = {"son", "er", "ski", "man", "ton", "ley", "berg", "ez"};

// How many syllables a surname of syllables has, in 83 parts: with the
// hundred commonest surnames (17%) the shares come near census counts: one
// syllable (160 surnames of about 0.15% each, like ranks 100 to 1,000),
// two (3,200 of about 0.008%), three (64,000 of about 0.0004%) and four
// (1.28 million of under 0.00001%: fewer than a hundred bearers in a
// nation, about one person in ten).
inline size_t syllablesOf(Rng& r) {
  const uint64_t u = r.below(83);
  return u < 24 ? 1 : u < 49 ? 2 : u < 73 ? 3 : 4;
}
inline double syllableShare(size_t n) {
  static const double kParts[] = {0, 24, 25, 24, 10};
  return n >= 1 && n <= 4 ? kParts[n] / 83 : 0.0;
}

// A rarer surname of syllables and an ending, capitalised.
inline std::string rareSurname(Rng& r) {
  std::string s;
  const size_t n = syllablesOf(r);
  for (size_t i = 0; i < n; ++i) s += kSyllables[r.below(20)];
  s += kEnds[r.below(8)];
  s[0] = char(s[0] - 32);
  return s;
}

// Given names: the commonest about 3% of people, as in census counts.
inline std::string givenName(Rng& r) {
  return kGiven[r.chance(0.3) ? r.zipf(kGiven.size()) : r.below(kGiven.size())];
}
// Surnames: the hundred commonest about a sixth of people, Smith about 3.6%
// (the census gives 0.8%: the common ones crowd more than in life).
inline std::string surnameOf(Rng& r) { return r.chance(0.17) ? kSurnames[r.zipf(kSurnames.size())] : rareSurname(r); }

// The share of index i of n that Rng::zipf draws.
inline double zipfShare(size_t i, size_t n) {
  return (std::log(double(i) + 1.5) - std::log(double(i) + 0.5)) / (std::log(double(n) + 0.5) + 0.5772);
}

// The share of people givenName() gives a name.
inline double givenShare(const std::string& given) {
  const size_t i = size_t(std::find(kGiven.begin(), kGiven.end(), given) - kGiven.begin());
  return i == kGiven.size() ? 0.0 : 0.3 * zipfShare(i, kGiven.size()) + 0.7 / double(kGiven.size());
}

// The share of people surnameOf() gives a surname: a common one by its
// rank, one of syllables by how many ways there are to draw it.
inline double surnameShare(const std::string& surname) {
  const size_t i = size_t(std::find(kSurnames.begin(), kSurnames.end(), surname) - kSurnames.begin());
  if (i < kSurnames.size()) return 0.17 * zipfShare(i, kSurnames.size());
  // Every way rareSurname() can spell it: syllables, then an ending.
  std::string t = surname;
  for (char& c : t) c = char(std::tolower(uint8_t(c)));
  // ways[pos][k]: the ways k syllables spell t's first pos letters.
  std::vector<std::array<double, 5>> ways(t.size() + 1, std::array<double, 5>{});
  ways[0][0] = 1;
  double share = 0;
  for (size_t pos = 0; pos <= t.size(); ++pos)
    for (size_t k = 0; k <= 4; ++k) {
      if (ways[pos][k] == 0) continue;
      if (k >= 1)
        for (const char* end : kEnds)
          if (t.compare(pos, std::string::npos, end) == 0)
            share += syllableShare(k) * ways[pos][k] / std::pow(20.0, double(k)) / 8;
      if (k < 4)
        for (const char* syl : kSyllables)
          if (t.compare(pos, std::strlen(syl), syl) == 0) ways[pos + std::strlen(syl)][k + 1] += ways[pos][k];
    }
  return 0.83 * share;
}

// The digits of a phone: a few area codes, crowded exchanges.
struct PhoneDigits {
  std::string area, exchange, line;
};

// A number no one holds yet (each household has its own).
inline PhoneDigits newPhone(Rng& r, std::set<std::string>& used) {
  static const char* kAreas[] = {"555", "212", "415", "312", "617", "713", "206", "303"};
  PhoneDigits p;
  do {
  p.area = kAreas[r.zipf(8)];
  p.exchange = std::to_string(200 + r.zipf(200) * 3);
  char line[8];
  std::snprintf(line, sizeof line, "%04u", unsigned(r.below(10000)));
  p.line = line;
  } while (!used.insert(p.area + p.exchange + p.line).second);
  return p;
}

// One of the ways callers write a phone, at most 12 characters.
inline std::string writePhone(const PhoneDigits& p, int style) {
  switch (style) {
    case 0: return p.area + "-" + p.exchange + "-" + p.line;
    case 1: return "(" + p.area + ")" + p.exchange + p.line;
    case 2: return p.area + p.exchange + p.line;
    case 3: return p.area + "." + p.exchange + "." + p.line;
    case 4: return p.area + " " + p.exchange + " " + p.line;
    case 5: return p.exchange + "-" + p.line;
    default: return p.exchange + p.line;
  }
}

inline std::string newHandle(Rng& r, const std::string& given) {
  std::string h;
  switch (r.below(4)) {
    case 0: h = kWords[r.zipf(kWords.size())] + kWords[r.below(kWords.size())]; break;
    case 1: h = kWords[r.below(kWords.size())] + std::to_string(r.below(1000)); break;
    case 2: h = given + kWords[r.below(kWords.size())]; break;
    default: h = kWords[r.below(kWords.size())] + "_" + kWords[r.below(kWords.size())] + std::to_string(r.below(100)); break;
  }
  return h.substr(0, 40);
}

inline std::string newPassword(Rng& r) {
  if (r.chance(0.1)) return kCommonPasswords[r.zipf(kCommonPasswords.size())];
  std::string p;
  const size_t n = 5 + r.below(4);
  for (size_t i = 0; i < n; ++i) p += char('A' + r.below(26));
  if (r.chance(0.3)) p.back() = char('0' + r.below(10));
  return p;
}

// A person's own fields, kept apart from how they are written.
struct Person {
  std::string given, middle, surname;
  PhoneDigits phone;
  bool dataSame = false, dataBlank = false;
  PhoneDigits data;
};

inline Person newPerson(Rng& r, std::set<std::string>& used) {
  Person p;
  p.given = givenName(r);
  p.middle = r.chance(0.2) ? std::string(1, char('A' + r.below(26))) : "";
  p.surname = surnameOf(r);
  p.phone = newPhone(r, used);
  p.dataBlank = r.chance(0.4);
  p.dataSame = !p.dataBlank && r.chance(0.5);
  p.data = newPhone(r, used);
  return p;
}

inline std::string plainName(const Person& p) {
  return p.given + (p.middle.empty() ? "" : " " + p.middle + ".") + " " + p.surname;
}

// An account written from a person, each field in a usual way.
inline LabelledAccount writeAccount(Rng& r, const Person& p, uint32_t person) {
  LabelledAccount a;
  a.person = person;
  a.realName = plainName(p).substr(0, 40);
  // Some callers give a familiar form of their given name, or its initial,
  // on their one and only account: a nickname or an initial is not the
  // mark of a second account alone.
  auto familiar = kFamiliar.find(p.given);
  if (familiar != kFamiliar.end() && r.chance(0.06))
    a.realName = familiar->second[r.below(familiar->second.size())] + " " + p.surname;
  else if (r.chance(0.02))
    a.realName = p.given.substr(0, 1) + ". " + p.surname;
  const int style = int(r.zipf(6));
  a.voice = writePhone(p.phone, style);
  a.data = p.dataBlank ? "" : writePhone(p.dataSame ? p.phone : p.data, style);
  a.handle = newHandle(r, p.given);
  a.password = newPassword(r);
  return a;
}

// One character of a text changed, dropped, doubled or swapped with its
// neighbour, not the first.
inline std::string typo(Rng& r, const std::string& s) {
  if (s.size() < 3) return s + "e";
  std::string t = s;
  const size_t i = 1 + r.below(s.size() - 1);
  switch (r.below(4)) {
    case 0: t[i] = char('a' + r.below(26)); break;
    case 1: t.erase(i, 1); break;
    case 2: t.insert(i, 1, t[i]); break;
    default:
      if (i + 1 < t.size()) std::swap(t[i], t[i + 1]);
      else std::swap(t[i - 1], t[i]);
      break;
  }
  return t == s ? s + "e" : t;
}

// The ways a second account keeps a field alike.
enum class Link { PhoneFormat, PhoneAreaCode, PhoneDigit, PhoneSwap, PhoneVoiceData,
                  NameOrder, NameNickname, NameInitial, NameMiddle, NameTypo,
                  HandleFold, HandleTypo, PasswordCase, PasswordDigit, PasswordChar };

// Whether one link alone singles a pair out: its kind, and for a name how
// rare it is on the board.  A handle folded alone never does: handles are
// made of a small stock of words and numbers, and two unrelated ones fold
// alike far more often than one caller keeps a handle and nothing else.
inline bool strongAlone(Link l, bool rareSurname) {
  switch (l) {
    case Link::PhoneFormat: case Link::PhoneVoiceData: return true;
    case Link::NameOrder: case Link::NameNickname: case Link::NameTypo: case Link::NameMiddle: return rareSurname;
    default: return false;
  }
}

inline const char* linkName(Link l) {
  static const char* kNames[] = {"phone-format", "phone-area-code", "phone-digit", "phone-swap", "phone-voice-data",
                                 "name-order", "name-nickname", "name-initial", "name-middle", "name-typo",
                                 "handle-fold", "handle-typo", "password-case", "password-digit", "password-char"};
  return kNames[int(l)];
}

// The field a link is about: 0 phone, 1 name, 2 handle, 3 password.
inline int linkField(Link l) {
  const int k = int(l);
  return k <= 4 ? 0 : k <= 9 ? 1 : k <= 11 ? 2 : 3;
}

// The links of a second account made the way record-linkage benchmarks
// make duplicates: the caller copies the first account and each field,
// independently, is varied a little (a typo in the name, a digit of the
// phone, a changed handle ...) or written anew.
inline std::vector<Link> corruptedLinks(Rng& r, bool hasFamiliar) {
  std::vector<Link> links;
  // Name: mostly a typing error; else another order, a middle name, a
  // familiar form or an initial.
  if (r.chance(0.7)) {
    static const Link kName[] = {Link::NameTypo, Link::NameTypo, Link::NameTypo, Link::NameOrder,
                                 Link::NameMiddle, Link::NameNickname, Link::NameInitial};
    Link l = kName[r.below(std::size(kName))];
    if (l == Link::NameNickname && !hasFamiliar) l = Link::NameInitial;
    links.push_back(l);
  }
  // Phone: a digit changed or two swapped, or the same number written anew.
  if (r.chance(0.6)) {
    static const Link kPhone[] = {Link::PhoneDigit, Link::PhoneDigit, Link::PhoneSwap, Link::PhoneFormat,
                                  Link::PhoneAreaCode, Link::PhoneVoiceData};
    links.push_back(kPhone[r.below(std::size(kPhone))]);
  }
  // Handle: a typing error or folded; else a new one.
  if (r.chance(0.5)) links.push_back(r.chance(0.5) ? Link::HandleTypo : Link::HandleFold);
  // Password: one character, a digit added, or the case.
  if (r.chance(0.5)) {
    static const Link kPassword[] = {Link::PasswordChar, Link::PasswordDigit, Link::PasswordCase};
    links.push_back(kPassword[r.below(std::size(kPassword))]);
  }
  return links;
}

// A handle kept alike: look-alike digits, separators, case, a number.
inline std::string foldedHandle(Rng& r, const std::string& h) {
  std::string out;
  for (char c : h) {
    const char u = char(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (r.chance(0.3) && (u == 'O' || u == 'I' || u == 'E' || u == 'A' || u == 'S' || u == 'T'))
      out += u == 'O' ? '0' : u == 'I' ? '1' : u == 'E' ? '3' : u == 'A' ? '4' : u == 'S' ? '5' : '7';
    else if (r.chance(0.2)) out += char(c ^ 0x20 * ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'));
    else out += c;
  }
  if (r.chance(0.4)) out += std::to_string(r.below(100));
  else if (r.chance(0.5)) out.insert(out.size() / 2, "_");
  if (out == h) out += "2";
  return out.substr(0, 40);
}

// The second account of the caller of src, keeping alike the links given
// and writing every other field anew.
inline LabelledAccount secondAccount(Rng& r, const Person& p, const LabelledAccount& src,
                                     const std::vector<Link>& links, std::set<std::string>& used) {
  LabelledAccount a;
  a.person = src.person;
  Person fake = newPerson(r, used);
  a.realName = plainName(fake);
  a.voice = writePhone(fake.phone, 0);
  a.data = "";
  a.handle = newHandle(r, fake.given);
  a.password = newPassword(r);
  for (Link l : links) {
    switch (l) {
      // The same digits written anew: seven stay seven, ten stay ten.
      case Link::PhoneFormat:
        a.voice = src.voice.size() <= 8 ? writePhone(p.phone, 6)
                                        : writePhone(p.phone, (int(r.below(4)) + 1 + (src.voice[0] == '(')) % 5);
        break;
      case Link::PhoneAreaCode: a.voice = src.voice.size() <= 8 ? writePhone(p.phone, 0) : writePhone(p.phone, 5); break;
      case Link::PhoneDigit:
      case Link::PhoneSwap: {
        // A mistyped number that is nobody's: any digit of the seven of
        // the local number (in a crowded exchange every line is taken, and
        // a slip of the exchange's digits leaves it).
        PhoneDigits d = p.phone;
        for (int tries = 0; tries < 20; ++tries) {
          std::string local = p.phone.exchange + p.phone.line;
          const size_t i = l == Link::PhoneDigit ? r.below(7) : r.below(6);
          if (l == Link::PhoneDigit || local[i] == local[i + 1])
            local[i] = char('0' + (local[i] - '0' + 1 + r.below(9)) % 10);
          else
            std::swap(local[i], local[i + 1]);
          d.exchange = local.substr(0, 3);
          d.line = local.substr(3);
          if (used.insert(d.area + d.exchange + d.line).second) break;
        }
        a.voice = writePhone(d, 0);
        break;
      }
      case Link::PhoneVoiceData:
        a.voice = writePhone(newPhone(r, used), 0);
        a.data = writePhone(p.phone, src.voice.size() <= 8 ? 6 : 2);
        break;
      case Link::NameOrder: a.realName = p.surname + ", " + p.given; break;
      case Link::NameNickname: {
        auto it = kFamiliar.find(p.given);
        std::string nick = it != kFamiliar.end() ? it->second[r.below(it->second.size())] : p.given.substr(0, 1);
        a.realName = nick + " " + p.surname;
        break;
      }
      case Link::NameInitial: a.realName = p.given.substr(0, 1) + ". " + p.surname; break;
      case Link::NameMiddle:
        a.realName = p.middle.empty() ? p.given + " " + std::string(1, char('A' + r.below(26))) + ". " + p.surname
                                      : p.given + " " + p.surname;
        break;
      case Link::NameTypo:
        a.realName = r.chance(0.5) ? typo(r, p.given) + " " + p.surname : p.given + " " + typo(r, p.surname);
        break;
      case Link::HandleFold: a.handle = foldedHandle(r, src.handle); break;
      case Link::HandleTypo: a.handle = typo(r, src.handle); break;
      case Link::PasswordCase: {
        a.password = src.password;
        for (char& c : a.password) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
        break;
      }
      case Link::PasswordDigit: a.password = (src.password + std::to_string(r.below(10))).substr(0, 8); break;
      case Link::PasswordChar: a.password = typo(r, src.password).substr(0, 8); break;
    }
  }
  return a;
}

}  // namespace labelled

// Builds a board of the shape; the same shape always gives the same board.
inline LabelledBoard makeLabelledBoard(const BoardShape& shape) {
  using namespace labelled;
  // The seed scrambled first: seeds next to each other must not give one
  // stream shifted by a step (one board under two seeds).
  Rng r{Rng{shape.seed}.next()};
  LabelledBoard board;
  std::vector<Person> people;
  std::set<std::string> used;  // phone numbers taken
  std::map<std::string, size_t> nameCount;  // people by given name and surname
  std::vector<uint32_t> firsts;  // the accounts that are a person's first
  board.accounts.reserve(shape.accounts);
  struct Pending {
    uint32_t source;
    std::vector<Link> links;
    bool corrupted = false;
  };
  std::vector<std::pair<uint32_t, Pending>> seconds;  // account index, what it keeps
  for (size_t i = 0; i < shape.accounts; ++i) {
    const bool canCopy = i > 100;
    if (canCopy && r.chance(shape.nearShare)) {
      // The first account of an earlier caller: the links are kept from
      // that person's own fields.
      const uint32_t src = firsts[r.below(firsts.size())];
      std::vector<Link> links;
      const bool corrupted = shape.corruptShare > 0 && r.chance(shape.corruptShare);
      if (corrupted) {
        links = corruptedLinks(r, kFamiliar.count(people[board.accounts[src].person].given) > 0);
      // Nothing left to find for one in ten; else one, two or three links
      // in different fields.
      } else if (!r.chance(0.1)) {
        const size_t n = r.chance(0.5) ? 1 : r.chance(0.7) ? 2 : 3;
        std::vector<int> fields;
        while (links.size() < n) {
          Link l = Link(r.below(15));
          if (std::find(fields.begin(), fields.end(), linkField(l)) != fields.end()) continue;
          // A given name without a familiar form can only be shortened to
          // its initial.
          if (l == Link::NameNickname && !kFamiliar.count(people[board.accounts[src].person].given))
            l = Link::NameInitial;
          fields.push_back(linkField(l));
          links.push_back(l);
        }
      }
      LabelledAccount a = secondAccount(r, people[board.accounts[src].person], board.accounts[src], links, used);
      seconds.push_back({uint32_t(i), {src, links, corrupted}});
      board.accounts.push_back(a);
      continue;
    }
    Person p = newPerson(r, used);
    if (canCopy && r.chance(shape.relativeShare)) {
      // A relative: the surname, and often the phone, of an earlier person.
      const Person& kin = people[board.accounts[r.below(i)].person];
      p.surname = kin.surname;
      if (r.chance(0.6)) p.phone = kin.phone;
      auto familiar = [](const std::string& x, const std::string& y) {
        auto it = kFamiliar.find(x);
        return it != kFamiliar.end() && std::find(it->second.begin(), it->second.end(), y) != it->second.end();
      };
      while (p.given == kin.given || familiar(p.given, kin.given) || familiar(kin.given, p.given))
        p.given = givenName(r);
    } else if (canCopy && r.chance(shape.namesakeShare)) {
      // A namesake: one of the common names again.
      p.given = kGiven[r.zipf(20)];
      p.surname = kSurnames[r.zipf(20)];
    }
    people.push_back(p);
    LabelledAccount a = writeAccount(r, p, uint32_t(people.size() - 1));
    if (canCopy && r.chance(0.3)) a.realName = p.surname + ", " + p.given;
    ++nameCount[p.given + "|" + p.surname];
    firsts.push_back(uint32_t(board.accounts.size()));
    board.accounts.push_back(a);
  }
  std::map<std::string, size_t> phoneCount;  // by the people who hold each number
  for (const Person& q : people) {
    ++phoneCount[q.phone.area + q.phone.exchange + q.phone.line];
    if (!q.dataBlank && !q.dataSame) ++phoneCount[q.data.area + q.data.exchange + q.data.line];
  }
  for (auto& [index, pending] : seconds) {
    PlantedPair pp{pending.source, index, PairClass::Hidden, ""};
    const Person& p = people[board.accounts[index].person];
    // A name singles a pair out when no one else is called so and chance
    // would call another account so on one board in five hundred at most:
    // two people of a name are as likely to write it in two ways (order, a
    // middle initial) as one caller is.
    const bool rare = nameCount[p.given + "|" + p.surname] <= 1 &&
                      double(board.accounts.size()) * givenShare(p.given) * surnameShare(p.surname) <= 0.002;
    if (pending.links.size() >= 2) pp.cls = PairClass::Strong;
    else if (pending.links.size() == 1) pp.cls = strongAlone(pending.links[0], rare) ? PairClass::Strong : PairClass::Weak;
    // A number that another person's household holds too singles out the
    // household, not the pair.
    if (pending.links.size() == 1 &&
        (pending.links[0] == Link::PhoneFormat || pending.links[0] == Link::PhoneVoiceData) &&
        phoneCount[p.phone.area + p.phone.exchange + p.phone.line] > 1)
      pp.cls = PairClass::Weak;
    if (pending.corrupted) pp.links = "corrupt:";
    for (Link l : pending.links) pp.links += std::string(pp.links.empty() || pp.links == "corrupt:" ? "" : "+") + linkName(l);
    board.planted.push_back(pp);
  }
  // About 2% inactive, never a planted account.
  std::vector<bool> planted(board.accounts.size(), false);
  for (const PlantedPair& pp : board.planted) planted[pp.a] = planted[pp.b] = true;
  for (size_t i = 0; i < board.accounts.size(); ++i)
    if (r.chance(0.02) && !planted[i]) board.accounts[i].level = 0;
  return board;
}

}  // namespace twin::bench
