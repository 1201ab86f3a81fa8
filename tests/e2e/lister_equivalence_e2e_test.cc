// The indexed lister against the straightforward one (twinroll_reference)
// on many random small boards with heavy duplication: TWINROLL.TXT,
// RESTRICT.CBV, the final screen, standard error and the exit code must be
// the same byte for byte.
#include <gtest/gtest.h>

#include <random>

#include "kit/text.h"
#include "support/board.h"

namespace twin {

using namespace twin::test;

namespace {

// What one run leaves.
struct Outcome {
  RunResult run;
  std::string report;
  std::string restrict;
  bool restrictExists = false;
};

Outcome runOnce(const Board& b, bool reference, const std::string& restrictBefore, bool restrictThere) {
  const std::string report = b.dataDir + "/TWINROLL.TXT";
  const std::string restrict = b.dataDir + "/RESTRICT.CBV";
  std::remove(report.c_str());
  std::remove(restrict.c_str());
  if (restrictThere) writeFileBytes(restrict, restrictBefore);
  Outcome o;
  o.run = reference ? runProgram(TWINROLL_REFERENCE_EXE, {}, b.root) : runTwinroll(b);
  o.report = fileExists(report) ? readFileBytes(report) : "(none)";
  o.restrictExists = fileExists(restrict);
  if (o.restrictExists) o.restrict = readFileBytes(restrict);
  return o;
}

// A random board's accounts: values from small pools, so that most accounts
// share something, with blank fields, letter case variants, bytes the
// console treats specially, 40-character handles and names (they wrap on
// the screen), inactive and negative levels.
std::vector<UserRecord> randomUsers(std::mt19937& rng) {
  const std::string long40(40, 'W');
  const std::string handles[] = {"Ann", "ANN", "ann", "Bob", "", "\x81" "ber", long40, "Carl\x03" "4x",
                                 "Dee\x07", "Eve\x08" "e", "Lee" + std::string(30, 'e')};
  const std::string names[] = {"", "Ann Lee", "ann lee", "Bob Roe", long40, "C\x0a" "y", "Dee Dee"};
  const std::string phones[] = {"", "", "555-1111", "555-2222", " 555-1111", "555-33", "555-444-5555",
                                "1\x0d" "2"};
  const std::string passwords[] = {"", "apple", "APPLE", "pear", "x"};
  const int16_t levels[] = {10, 10, 10, 10, 0, -2, 255};
  auto pick = [&rng](const auto& pool) { return pool[rng() % std::size(pool)]; };
  const int n = int(rng() % 45);
  std::vector<UserRecord> users;
  for (int i = 1; i <= n; ++i)
    users.push_back(makeUser({pick(handles), pick(names), pick(phones), pick(phones), pick(passwords),
                              pick(levels)},
                             i));
  return users;
}

// Settings: the four switches (all off now and then, which ends the run
// early) and a RESTRICT= line or none.
std::string randomConfig(std::mt19937& rng) {
  std::string cfg;
  const unsigned switches = rng() % 16;
  if (!(switches & 1)) cfg += "HANDLES=NO\r\n";
  if (!(switches & 2)) cfg += "NAMES=NO\r\n";
  if (!(switches & 4)) cfg += "PHONE=NO\r\n";
  if (!(switches & 8)) cfg += "PASSWORDS=NO\r\n";
  const char* const restrict[] = {"", "", "RESTRICT=-1\r\n", "RESTRICT=0\r\n", "RESTRICT=1\r\n", "RESTRICT=2\r\n"};
  cfg += restrict[rng() % std::size(restrict)];
  return cfg;
}

}  // namespace

TEST(ListerEquivalence, IndexedListerEqualsTheStraightforwardOneOnRandomBoards) {
  std::mt19937 rng(4321);
  for (int trial = 0; trial < 150; ++trial) {
    SCOPED_TRACE("board " + std::to_string(trial));
    Board b = makeBoard(randomConfig(rng));
    std::vector<UserRecord> users = randomUsers(rng);
    writeUsers(b, users);
    // Now and then the file ends in part of a record.
    if (rng() % 12 == 0) {
      const std::string file = b.dataDir + "/USERFILE.DAT";
      writeFileBytes(file, readFileBytes(file) + std::string(1 + rng() % 1000, 'z'));
    }
    const bool restrictThere = rng() % 3 == 0;
    const std::string restrictBefore = rng() % 2 ? "555-9999    \r\n\x1a" : "";
    Outcome ref = runOnce(b, true, restrictBefore, restrictThere);
    Outcome fast = runOnce(b, false, restrictBefore, restrictThere);
    EXPECT_EQ(ref.run.exitCode, fast.run.exitCode);
    EXPECT_EQ(ref.run.screen, fast.run.screen);
    EXPECT_EQ(ref.run.errors, fast.run.errors);
    EXPECT_EQ(ref.report, fast.report);
    EXPECT_EQ(ref.restrictExists, fast.restrictExists);
    EXPECT_EQ(ref.restrict, fast.restrict);
    removeBoard(b);
    if (HasFailure()) return;
  }
}

// Groups of thousands: one blank real name shared by 2,500 accounts, a
// phone shared by 600 of them (voice and data crossed), a handle in two
// letter cases, among accounts of their own; once with every switch and a
// RESTRICT= threshold, once with the names off.  Then a real name shared
// in many letter cases by 1,000 accounts, with handles that agree in their
// first eight bytes or more and differ in case or in a later byte, and
// passwords in two cases.
TEST(ListerEquivalence, IndexedListerEqualsTheStraightforwardOneOnBigGroups) {
  auto blankNames = [](int i) {
    const std::string s = std::to_string(i);
    TestUser u{"Own" + s, "Person " + s, "V" + s, "", "pw" + s};
    if (i % 6 != 0) u.realName = "";
    if (i % 5 == 0) (i % 2 ? u.voicePhone : u.dataPhone) = "555-0000";
    if (i % 7 == 0) u.handle = i % 2 ? "big group" : "BIG Group";
    if (i % 97 == 0) u.securityLevel = int16_t(i % 2 ? 0 : -1);
    return u;
  };
  auto casedNames = [](int i) {
    const std::string s = std::to_string(i);
    std::string name = "Jane Quinn Public-Smythe";
    for (size_t k = 0; k < name.size(); ++k)
      if ((i >> (k % 11)) & 1) name[k] = char(upperByte(uint8_t(name[k])));
    TestUser u{"SameStartHandle" + std::to_string(i % 40), name, "", "V" + s, "pw" + s};
    if (i % 5 == 0) u.password = i % 2 ? "secret" : "SeCrEt";
    if (i % 4 == 0) u.handle = i % 8 ? "samestarthandle7" : "SAMESTARTHANDLE7";
    if (i % 3 == 0) u.realName = "Other " + s;
    return u;
  };
  struct Shape {
    const char* cfg;
    TestUser (*user)(int);
    int count;
  } shapes[] = {{"RESTRICT=1000\r\n", blankNames, 3000},
                {"NAMES=NO\r\nRESTRICT=0\r\n", blankNames, 3000},
                {"PHONE=NO\r\n", casedNames, 1500}};
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.cfg);
    Board b = makeBoard(shape.cfg);
    std::vector<UserRecord> users;
    for (int i = 1; i <= shape.count; ++i) users.push_back(makeUser(shape.user(i), i));
    writeUsers(b, users);
    Outcome ref = runOnce(b, true, "", false);
    Outcome fast = runOnce(b, false, "", false);
    EXPECT_EQ(0, fast.run.exitCode) << fast.run.errors;
    EXPECT_GT(fast.report.size(), size_t(15) << 20);  // the groups are really listed
    EXPECT_EQ(ref.run.screen, fast.run.screen);
    EXPECT_EQ(ref.run.errors, fast.run.errors);
    EXPECT_TRUE(ref.report == fast.report) << "the reports differ";
    EXPECT_EQ(ref.restrict, fast.restrict);
    removeBoard(b);
  }
}

}  // namespace twin
