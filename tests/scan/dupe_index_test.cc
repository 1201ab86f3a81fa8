#include "scan/dupe_index.h"

#include <gtest/gtest.h>

#include <random>

#include "scan/dupe_scan.h"
#include "support/board.h"

namespace twin {

using namespace twin::test;

namespace {

// The candidates of one account of records held in memory.
std::vector<int32_t> candidatesIn(const std::vector<UserRecord>& users, const CheckerConfig& config,
                                  int32_t subject) {
  DupeKeys keys;
  for (size_t i = 0; i < users.size(); ++i) addAccountKeys(keys, config, int32_t(i + 1), users[i]);
  DupeGroups groups = groupKeys(std::move(keys));
  std::vector<int32_t> out;
  candidatesOf(groups, subject, out);
  return out;
}

// What the lister's scan reports for the subject: every other account of
// level above 0 that compareAccounts matches, in ascending order.
std::vector<int32_t> scanMatches(const std::vector<UserRecord>& users, const CheckerConfig& config,
                                 int32_t subject) {
  std::vector<int32_t> out;
  const SubjectKey key = makeSubjectKey(users[size_t(subject - 1)]);
  for (size_t i = 0; i < users.size(); ++i) {
    const int32_t p = int32_t(i + 1);
    if (p == subject || securityLevel(users[i]) <= 0) continue;
    DupeMatch entry;
    ReasonCounters counters;
    if (compareAccounts(ScanRules{config, false}, key, comparedFields(users[i]), entry, counters)) out.push_back(p);
  }
  return out;
}

// Two accounts, the subject first: is the other one its candidate?
struct IndexCase {
  const char* name;
  TestUser subject;
  TestUser other;
  bool candidate;
  bool handles = true, names = true, phones = true, passwords = true;
};

const TestUser kAnn{"Ann", "Ann Lee", "555-1111", "555-2222", "apple"};

// Ann's fields, some replaced.
TestUser annWith(const char* handle, const char* name, const char* voice, const char* data,
                 const char* password, int16_t level = 10) {
  TestUser u{"Zed", "Zed Ray", "555-9999", "", "zzz", level};
  if (handle) u.handle = handle;
  if (name) u.realName = name;
  if (voice) u.voicePhone = voice;
  if (data) u.dataPhone = data;
  if (password) u.password = password;
  return u;
}

const IndexCase kIndexCases[] = {
    {"NothingShared", kAnn, annWith(0, 0, 0, 0, 0), false},
    {"HandleInOtherCase", kAnn, annWith("aNN", 0, 0, 0, 0), true},
    {"AccentedLettersAreNotFolded", {"\x81" "ber", "a", "1", "", "p"}, {"\x9a" "ber", "b", "2", "", "q"}, false},
    {"BlankRealNames", {"A", "", "1", "", "p"}, {"B", "", "2", "", "q"}, true},
    {"BlankPhonesAreNoKey", {"A", "a", "", "", "p"}, {"B", "b", "", "", "q"}, false},
    {"VoiceMeetsData", kAnn, annWith(0, 0, "555-2222", 0, 0), true},
    {"DataMeetsVoice", kAnn, annWith(0, 0, "", "555-1111", 0), true},
    {"PhonesCompareWholeFields", kAnn, annWith(0, 0, " 555-1111", 0, 0), false},
    {"PasswordInOtherCase", kAnn, annWith(0, 0, 0, 0, "APPLE"), true},
    {"BlankPasswords", {"A", "a", "1", "", ""}, {"B", "b", "2", "", ""}, true},
    {"SwitchedOffHandleIsNoKey", kAnn, annWith("Ann", 0, 0, 0, 0), false, false},
    {"SwitchedOffPhoneIsNoKey", kAnn, annWith(0, 0, "555-1111", 0, 0), false, true, true, false},
    {"InactiveOther", kAnn, annWith("Ann", 0, 0, 0, 0, 0), false},
    {"NegativeOther", kAnn, annWith("Ann", 0, 0, 0, 0, -3), false},
    {"NegativeSubjectStillFinds", annWith("Ann", 0, 0, 0, 0, -3), kAnn, true},
};

// Names a case by its name alone (GoogleTest would print its raw bytes).
void PrintTo(const IndexCase& c, std::ostream* os) { *os << c.name; }

struct IndexRules : ::testing::TestWithParam<IndexCase> {};

}  // namespace

TEST_P(IndexRules, CandidateExactlyWhenTheScanMatches) {
  const IndexCase& c = GetParam();
  CheckerConfig config;
  config.checkHandles = c.handles;
  config.checkNames = c.names;
  config.checkPhones = c.phones;
  config.checkPasswords = c.passwords;
  std::vector<UserRecord> users = {makeUser(c.subject, 1), makeUser(c.other, 2)};
  std::vector<int32_t> want;
  if (c.candidate) want.push_back(2);
  EXPECT_EQ(want, candidatesIn(users, config, 1));
  EXPECT_EQ(want, scanMatches(users, config, 1));  // the table states the scan's rules
}

INSTANTIATE_TEST_SUITE_P(Keys, IndexRules, ::testing::ValuesIn(kIndexCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Boards drawn from small pools of values, so that most accounts share
// something, with blank fields, case variants, inactive and negative
// levels and random switches: the candidates are exactly the scan's
// matches (a key is shared exactly when a comparison matches).
TEST(DupeIndex, CandidatesAreTheScansMatchesOnRandomBoards) {
  const char* const handles[] = {"Ann", "ANN", "ann", "Bob", "", "\x81" "ber", "\x9a" "ber", "Carl "};
  const char* const names[] = {"", "Ann Lee", "ann lee", "Bob Roe", "  ", "Cy"};
  const char* const phones[] = {"", "", "555-1111", "555-2222", " 555-1111", "555-3333"};
  const char* const passwords[] = {"", "apple", "APPLE", "pear", "x"};
  const int16_t levels[] = {10, 10, 10, 0, -2, 255};
  std::mt19937 rng(6);
  auto pick = [&rng](const auto& pool) { return pool[rng() % std::size(pool)]; };
  for (int board = 0; board < 300; ++board) {
    const int n = 2 + int(rng() % 40);
    std::vector<UserRecord> users;
    for (int i = 1; i <= n; ++i)
      users.push_back(makeUser({pick(handles), pick(names), pick(phones), pick(phones), pick(passwords),
                                pick(levels)},
                               i));
    CheckerConfig config;
    const unsigned switches = 1 + rng() % 15;  // never all off
    config.checkHandles = switches & 1;
    config.checkNames = switches & 2;
    config.checkPhones = switches & 4;
    config.checkPasswords = switches & 8;
    for (int s = 1; s <= n; ++s) {
      if (securityLevel(users[size_t(s - 1)]) == 0) continue;
      ASSERT_EQ(scanMatches(users, config, s), candidatesIn(users, config, s))
          << "board " << board << ", account " << s << ", switches " << switches;
    }
  }
}

// Many keys spread over many buckets, and groups far larger than a bucket
// holds on average.
TEST(DupeIndex, LargeBoardWithLargeGroups) {
  std::vector<UserRecord> users;
  for (int i = 1; i <= 3000; ++i) {
    std::string s = std::to_string(i);
    // Every 100th account shares one handle; every 7th shares its
    // password with the one before.
    std::string handle = i % 100 == 0 ? "Common" : "User" + s;
    std::string password = i % 7 == 0 ? "pw" + std::to_string(i - 1) : "pw" + s;
    users.push_back(makeUser({handle, "Name " + s, "V" + s, "", password}, i));
  }
  CheckerConfig config;
  for (int s : {1, 6, 7, 100, 1500, 2999, 3000})
    EXPECT_EQ(scanMatches(users, config, s), candidatesIn(users, config, s)) << s;
  std::vector<int32_t> common = candidatesIn(users, config, 3000);
  EXPECT_EQ(29u, common.size());
}

TEST(DupeIndex, FewerThanTwoKeysMakeNoGroups) {
  DupeGroups none = groupKeys(DupeKeys{});
  std::vector<int32_t> out{7};
  candidatesOf(none, 1, out);
  EXPECT_TRUE(out.empty());
  CheckerConfig config;
  EXPECT_TRUE(candidatesIn({makeUser(kAnn, 1)}, config, 1).empty());
}

}  // namespace twin
