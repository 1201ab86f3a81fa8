#include "scan/dupe_index.h"

#include <gtest/gtest.h>

#include <random>

#include "scan/dupe_scan.h"
#include "scan/scan_cases.h"
#include "support/board.h"

namespace twin {

using namespace twin::test;

namespace {

// The candidates of one account of records held in memory.
std::vector<int32_t> candidatesIn(const std::vector<UserRecord>& users, const BoardSettings& config,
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
std::vector<int32_t> scanMatches(const std::vector<UserRecord>& users, const BoardSettings& config,
                                 int32_t subject) {
  std::vector<int32_t> out;
  const SubjectKey key = makeSubjectKey(users[size_t(subject - 1)]);
  for (size_t i = 0; i < users.size(); ++i) {
    const int32_t p = int32_t(i + 1);
    if (p == subject || securityLevel(users[i]) <= 0) continue;
    DupeMatch entry;
    ReasonCounters counters;
    if (compareAccounts(ScanRules{config, AllowedPhones::Listed}, key, comparedFields(users[i]), entry, counters)) out.push_back(p);
  }
  return out;
}

// The cases that hold for the lister: allowed phones exempt only in the
// checker, which has no index.
std::vector<ScanCase> listerCases() {
  std::vector<ScanCase> cases;
  for (const ScanCase& c : kScanCases)
    if (!(c.checkerRules && *c.allowed)) cases.push_back(c);
  return cases;
}

struct IndexRules : ::testing::TestWithParam<ScanCase> {};

}  // namespace

// The other account is a candidate exactly when the comparison matches it
// and it is active.
TEST_P(IndexRules, CandidateExactlyWhenTheScanMatches) {
  const ScanCase& c = GetParam();
  const BoardSettings config = configOf(c);
  std::vector<UserRecord> users = {makeUser(c.subject, 1), makeUser(c.other, 2)};
  std::vector<int32_t> want;
  if (c.want.any() && c.other.securityLevel > 0) want.push_back(2);
  EXPECT_EQ(want, candidatesIn(users, config, 1));
  EXPECT_EQ(want, scanMatches(users, config, 1));
}

INSTANTIATE_TEST_SUITE_P(Keys, IndexRules, ::testing::ValuesIn(listerCases()),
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
    BoardSettings config;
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
  BoardSettings config;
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
  BoardSettings config;
  EXPECT_TRUE(candidatesIn({makeUser(kAlice, 1)}, config, 1).empty());
}

}  // namespace twin
