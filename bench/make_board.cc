// Builds a synthetic board for the benchmarks: SYSPATHS.CFG, TWINWARD.CFG,
// the network files, an empty mail base and a USERFILE.DAT of N accounts.
//
//   make_board DIR N [--dupes PERCENT] [--seed S] [--blank-names K] [--cluster C]
//
// --blank-names K gives the last K accounts one blank real name (a big
// group; the checked last account among them); --cluster C makes every
// planted duplicate copy one of the first C accounts, so that the
// duplicated fields cluster on a few values.
//
// The same N, share and seed always give the same bytes.  Every account's
// handle, real name, phones and password are unique by construction, so the
// duplicates are the planted ones (plus a few small fixed groups of blank
// names and passwords): a planted duplicate copies one or more fields of an
// earlier account, handles and names with their letter case changed, phones
// crossed between voice and data, passwords in another case.  About 2% of
// the accounts are inactive and 0.5% have a negative security level.  The
// last account is always a planted duplicate: it is the one the checker is
// run for, as after a new caller's sign-up.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/record_fields.h"
#include "host/user_file.h"
#include "board_folder.h"
#include "platform/files.h"

namespace twin::bench {

namespace {

const char* const kAdjectives[64] = {
    "Dark",   "Silent", "Rapid",  "Iron",   "Neon",   "Cyber",  "Lone",   "Wild",
    "Mad",    "Cold",   "Lucky",  "Red",    "Blue",   "Black",  "Grey",   "Night",
    "Star",   "Storm",  "Ghost",  "Steel",  "Crazy",  "Happy",  "Evil",   "Dread",
    "Phantom","Mystic", "Atomic", "Turbo",  "Hyper",  "Mega",   "Ultra",  "Sonic",
    "Frozen", "Burning","Hidden", "Lost",   "Rogue",  "Sly",    "Swift",  "Toxic",
    "Vapor",  "Wired",  "Zero",   "Prime",  "Astro",  "Binary", "Chrome", "Delta",
    "Echo",   "Fuzzy",  "Golden", "Hollow", "Inky",   "Jade",   "Krypto", "Laser",
    "Molten", "Nova",   "Omega",  "Pixel",  "Quantum","Radical","Shadow", "Tiny"};

const char* const kNouns[64] = {
    "Wolf",   "Hawk",   "Rider",  "Hacker", "Wizard", "Knight", "Raven",  "Tiger",
    "Viper",  "Dragon", "Falcon", "Phreak", "Sysop",  "Modem",  "Byte",   "Coder",
    "Pirate", "Ranger", "Hunter", "Walker", "Runner", "Dancer", "Singer", "Joker",
    "Baron",  "Duke",   "Lord",   "King",   "Queen",  "Angel",  "Demon",  "Ninja",
    "Samurai","Monk",   "Sage",   "Druid",  "Bard",   "Thief",  "Scout",  "Pilot",
    "Captain","Major",  "Agent",  "Spy",    "Cat",    "Dog",    "Fox",    "Bear",
    "Shark",  "Eagle",  "Cobra",  "Lynx",   "Moose",  "Otter",  "Panda",  "Rhino",
    "Snake",  "Toad",   "Uncle",  "Vandal", "Warden", "Yeti",   "Zealot", "Gamer"};

const char* const kFirstNames[128] = {
    "James",   "Mary",    "John",    "Patricia","Robert",  "Jennifer","Michael", "Linda",
    "William", "Elizabeth","David",  "Barbara", "Richard", "Susan",   "Joseph",  "Jessica",
    "Thomas",  "Sarah",   "Charles", "Karen",   "Daniel",  "Nancy",   "Matthew", "Lisa",
    "Anthony", "Betty",   "Mark",    "Margaret","Donald",  "Sandra",  "Steven",  "Ashley",
    "Paul",    "Kimberly","Andrew",  "Emily",   "Joshua",  "Donna",   "Kenneth", "Michelle",
    "Kevin",   "Dorothy", "Brian",   "Carol",   "George",  "Amanda",  "Timothy", "Melissa",
    "Ronald",  "Deborah", "Edward",  "Stephanie","Jason",  "Rebecca", "Jeffrey", "Sharon",
    "Ryan",    "Laura",   "Jacob",   "Cynthia", "Gary",    "Kathleen","Nicholas","Amy",
    "Eric",    "Shirley", "Jonathan","Angela",  "Stephen", "Helen",   "Larry",   "Anna",
    "Justin",  "Brenda",  "Scott",   "Pamela",  "Brandon", "Nicole",  "Benjamin","Emma",
    "Samuel",  "Samantha","Gregory", "Katherine","Frank",  "Christine","Alexander","Debra",
    "Raymond", "Rachel",  "Patrick", "Catherine","Jack",   "Carolyn", "Dennis",  "Janet",
    "Jerry",   "Ruth",    "Tyler",   "Maria",   "Aaron",   "Heather", "Jose",    "Diane",
    "Adam",    "Virginia","Henry",   "Julie",   "Nathan",  "Joyce",   "Douglas", "Victoria",
    "Zachary", "Olivia",  "Peter",   "Kelly",   "Kyle",    "Christina","Walter", "Lauren",
    "Ethan",   "Joan",    "Jeremy",  "Evelyn",  "Harold",  "Judith",  "Keith",   "Megan"};

const char kConsonants[] = "bcdfghklmnprstvz";  // 16
const char kVowels[] = "aeiouyae";              // 8

// A bijection of [0, 2^31): multiplications by odd constants and a
// shift-xor, so that consecutive accounts get unrelated field values.
uint32_t scramble(uint32_t i, uint32_t a, uint32_t b) {
  const uint32_t mask = 0x7FFFFFFFu;
  uint32_t u = (i * a) & mask;
  u ^= u >> 15;
  return (u * b) & mask;
}

// A surname of three syllables, capitalised, from 21 bits.
std::string surname(uint32_t bits) {
  std::string s;
  for (int k = 0; k < 3; ++k) {
    s += kConsonants[bits & 15];
    s += kVowels[(bits >> 4) & 7];
    bits >>= 7;
  }
  s[0] = char(s[0] - 32);
  return s;
}

// "AAA-EEE-NNNN", unique for every u below 2^31 and area base.
std::string phone(uint32_t u, int areaBase) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%03u-%03u-%04u", unsigned(areaBase + int(u / 10000000u)),
                unsigned((u / 10000u) % 1000u), unsigned(u % 10000u));
  return buf;
}

// Six base-36 characters of u, then up to two more from the generator.
std::string password(uint32_t u, uint64_t r) {
  const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string s;
  for (int k = 0; k < 6; ++k) {
    s += digits[u % 36];
    u /= 36;
  }
  for (uint64_t extra = r % 3; extra > 0; --extra) s += digits[(r >> (8 * extra)) % 36];
  if ((r >> 40) & 1) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = char(c + 32);
  }
  return s;
}

// The same text with the case of some letters a..z and A..Z flipped; at
// least one letter changes when there is one.
std::string flipCase(const std::string& s, uint64_t r) {
  std::string out = s;
  bool changed = false;
  for (size_t k = 0; k < out.size(); ++k) {
    char& c = out[k];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter) continue;
    if (((r >> (k % 60)) & 1) || (!changed && k + 1 == out.size())) {
      c = char(c ^ 0x20);
      changed = true;
    }
  }
  if (!changed) {
    for (char& c : out) {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        c = char(c ^ 0x20);
        break;
      }
    }
  }
  return out;
}

// splitmix64: a small generator that gives the same numbers everywhere.
struct Rng {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A value in [0, n).
  uint64_t below(uint64_t n) { return next() % n; }
};

// The fields of one account before they are stored.
struct Fields {
  std::string handle, realName, voice, data, pass;
  int16_t level = 10;
};

// The unique fields of account i (0-based).
Fields ownFields(uint32_t i, Rng& rng) {
  Fields f;
  uint32_t u = scramble(i, 0x2545F491u, 0x6C8E9CF5u);
  f.handle = std::string(kAdjectives[u & 63]) + kNouns[(u >> 6) & 63] + std::to_string(u >> 12);
  uint32_t v = scramble(i, 0x41C64E6Du, 0x9E3779B1u);
  std::string middle;
  middle += char('A' + ((v >> 7) & 7) * 3);
  f.realName = std::string(kFirstNames[v & 127]) + " " + middle + ". " + surname(v >> 10);
  uint64_t r = rng.next();
  f.voice = (r % 200 == 0) ? "" : phone(scramble(i, 0x12345679u, 0x2F6B3A1Du), 200);
  f.data = ((r >> 8) % 10 < 4) ? "" : phone(scramble(i, 0x3C6EF373u, 0x5851F42Du), 500);
  f.pass = password(scramble(i, 0x27D4EB2Fu, 0x165667B1u), rng.next());
  uint64_t lvl = (r >> 16) % 1000;
  if (lvl < 20)
    f.level = 0;
  else if (lvl < 25)
    f.level = int16_t(-1 - int((r >> 32) % 10));
  else
    f.level = int16_t(10 + (r >> 32) % 246);
  return f;
}

// Makes account f a duplicate of src: at least one of the handle (case
// changed), the real name (case changed), a phone (possibly crossed
// between voice and data) and the password (case changed).
void plantDuplicate(Fields& f, const Fields& src, Rng& rng) {
  uint64_t r = rng.next();
  bool handle = r % 100 < 40, name = (r >> 8) % 100 < 30, ph = (r >> 16) % 100 < 40,
       pass = (r >> 24) % 100 < 20;
  if (!handle && !name && !ph && !pass) handle = true;
  if (handle) f.handle = flipCase(src.handle, rng.next());
  if (name) f.realName = flipCase(src.realName, rng.next());
  if (ph) {
    const std::string& shared = (!src.data.empty() && ((r >> 32) & 1)) ? src.data : src.voice;
    if (!shared.empty()) {
      if ((r >> 33) & 1)
        f.data = shared;
      else
        f.voice = shared;
    } else {
      f.handle = flipCase(src.handle, rng.next());
    }
  }
  if (pass) f.pass = flipCase(src.pass, rng.next());
}

// Stores the fields into a record; the host bytes are zero, the flags
// clear, a few credits.
UserRecord makeRecord(const Fields& f, uint32_t i) {
  UserRecord rec;
  setAccountFields(rec, {f.handle, f.realName, f.voice, f.data, f.pass, f.level, int32_t(i % 5000)});
  return rec;
}

int usage() {
  std::fprintf(stderr, "usage: make_board DIR N [--dupes PERCENT] [--seed S] [--blank-names K] [--cluster C]\n");
  return 2;
}

}  // namespace

// Builds the board; returns the exit code.
int makeBoard(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string root = argv[1];
  const long long count = std::atoll(argv[2]);
  double dupePercent = 1.0;
  uint64_t seed = 1994;
  long long blankNames = 0;
  long long cluster = 0;
  for (int a = 3; a + 1 < argc; a += 2) {
    std::string opt = argv[a];
    if (opt == "--dupes")
      dupePercent = std::atof(argv[a + 1]);
    else if (opt == "--seed")
      seed = std::strtoull(argv[a + 1], nullptr, 10);
    else if (opt == "--blank-names")
      blankNames = std::atoll(argv[a + 1]);
    else if (opt == "--cluster")
      cluster = std::atoll(argv[a + 1]);
    else
      return usage();
  }
  if (count < 1 || count > 0x7FFFFFFF / 2 || dupePercent < 0 || dupePercent > 100) return usage();

  FileSystem fs;
  writeBoardFolder("make_board", fs, root, "; benchmark board: every comparison on\r\n");

  Rng rng{seed};
  const uint64_t dupeScale = 1000000;
  const uint64_t dupeCut = uint64_t(dupePercent / 100.0 * double(dupeScale));
  // The fields of the accounts so far, to copy from; only the text fields
  // are kept, about 60 bytes an account.
  std::vector<Fields> made;
  made.reserve(size_t(count));
  File out = createFile(fs, root + "/DATA/USERFILE.DAT");
  FileGuard guard{out};
  std::vector<uint8_t> block;
  block.reserve(1000 * kUserRecordSize);
  long long planted = 0;
  for (long long n = 0; n < count; ++n) {
    Fields f = ownFields(uint32_t(n), rng);
    bool dupe = n > 0 && (rng.below(dupeScale) < dupeCut || n + 1 == count);
    if (dupe) {
      const uint64_t from = cluster > 0 ? std::min<uint64_t>(uint64_t(cluster), uint64_t(n)) : uint64_t(n);
      const Fields& src = made[size_t(rng.below(from))];
      plantDuplicate(f, src, rng);
      ++planted;
    }
    // Two small groups whose blank real names and blank passwords match.
    if (n == count / 3 || n == count / 3 + 1) f.realName.clear();
    if (n == count / 5 || n == count / 5 + 7) f.pass.clear();
    if (n >= count - blankNames) f.realName.clear();
    UserRecord rec = makeRecord(f, uint32_t(n));
    block.insert(block.end(), rec.bytes.begin(), rec.bytes.end());
    if (block.size() >= 1000 * kUserRecordSize) {
      writeAll(fs, out, block.data(), block.size());
      block.clear();
    }
    made.push_back(std::move(f));
  }
  writeAll(fs, out, block.data(), block.size());
  closeFile(fs, out);
  std::printf("%s: %lld accounts, %lld planted duplicates, %lld bytes\n", root.c_str(), count,
              planted, count * (long long)kUserRecordSize);
  return 0;
}

}  // namespace twin::bench

int main(int argc, char** argv) {
  try {
    return twin::bench::makeBoard(argc, argv);
  } catch (const twin::IoError& e) {
    std::fprintf(stderr, "make_board: %s\n", twin::ioErrorText(e).c_str());
    return 1;
  }
}
