#include "scan/dupe_scan.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "scan/scan_cases.h"
#include "support/board.h"

namespace twin {

using namespace twin::test;

namespace {

struct CompareTest : ::testing::TestWithParam<ScanCase> {};

}  // namespace

TEST_P(CompareTest, DecidesReasonsAndCounts) {
  const ScanCase& c = GetParam();
  const CheckerConfig config = configOf(c);
  const Reasons& w = c.want;
  // The same decision from the record and from its compact copy.
  const UserRecord account = makeUser(c.other, 2);
  const CompactAccount compact = compactAccount(account);
  for (const ComparedFields& fields : {comparedFields(account), comparedFields(compact)}) {
    DupeMatch entry;
    ReasonCounters counters{5, 5, 5, 5};  // added to, never reset
    bool matched = compareAccounts(ScanRules{config, c.checkerRules}, makeSubjectKey(makeUser(c.subject, 1)),
                                   fields, entry, counters);
    EXPECT_EQ(w.any(), matched);
    EXPECT_EQ(w.handle, entry.SameHandle);
    EXPECT_EQ(w.name, entry.SameName);
    EXPECT_EQ(w.phone, entry.SamePhone);
    EXPECT_EQ(w.password, entry.SamePassword);
    EXPECT_EQ(5 + w.handle, counters.sameHandle);
    EXPECT_EQ(5 + w.name, counters.sameName);
    EXPECT_EQ(5 + w.phone, counters.samePhone);
    EXPECT_EQ(5 + w.password, counters.samePassword);
    EXPECT_EQ(DupeMatch::blankHandle(), entry.handle);  // the scan fills it, not the tests
  }
  // The record rebuilt from the copy holds the same fields.
  EXPECT_EQ(compact.text, compactAccount(recordOf(compact)).text);
}

INSTANTIATE_TEST_SUITE_P(Rules, CompareTest, ::testing::ValuesIn(kScanCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

struct ScanFixture : ::testing::Test {
  Board board = makeBoard();
  FileSystem fs;
  CheckerConfig config;
  bool allowedPhones = true;
  ScanResult result;
  // What the scan reported as it went.
  int32_t startedWith = -1;
  std::vector<int32_t> reached;
  std::vector<int32_t> matchedCounts;
  ~ScanFixture() override { removeBoard(board); }
  // Runs one scan of the board's USERFILE.DAT with the fixture's settings.
  void scan(int32_t subjectNumber, const UserRecord& subject) {
    File f = openFile(fs, board.dataDir + "/USERFILE.DAT", OpenMode::ReadWrite);
    FileGuard guard{f};
    ScanProgress progress;
    progress.started = [this](int32_t n) { startedWith = n; };
    progress.reached = [this](int32_t p, int32_t n) {
      EXPECT_EQ(startedWith, n);
      reached.push_back(p);
    };
    progress.matched = [this](int32_t found) { matchedCounts.push_back(found); };
    result = scanUserFile(fs, f, ScanRules{config, allowedPhones}, ScanSubject{subjectNumber, &subject},
                          progress);
    closeFile(fs, f);
  }
  // The user numbers of the matches.
  std::vector<int32_t> numbers() {
    std::vector<int32_t> v;
    for (const DupeMatch& m : result.matches) v.push_back(m.userNumber);
    return v;
  }
};

// The user with another security level.
TestUser withLevel(TestUser u, int16_t level) {
  u.securityLevel = level;
  return u;
}

}  // namespace

TEST_F(ScanFixture, ListsDuplicatesInFileOrderAndSkipsSubjectAndInactive) {
  std::vector<UserRecord> users = {
      makeUser(bobWith(0, 0, "555-2222", 0, 0), 1),          // 1: phone
      makeUser(kAlice, 2),                                    // 2: the subject
      makeUser(withLevel(kAlice, 0), 3),                      // 3: deleted
      makeUser(withLevel(kAlice, -5), 4),                     // 4: negative level
      makeUser(kBob, 5),                                      // 5: nothing shared
      makeUser(bobWith("ALICE", 0, 0, 0, "Secret"), 6),       // 6: handle and password
  };
  writeUsers(board, users);
  scan(2, users[1]);
  EXPECT_EQ((std::vector<int32_t>{1, 6}), numbers());
  const DupeMatch& first = result.matches[0];
  EXPECT_TRUE(first.SamePhone && !first.SameHandle && !first.SameName && !first.SamePassword);
  const DupeMatch& second = result.matches[1];
  EXPECT_TRUE(second.SameHandle && second.SamePassword && !second.SamePhone && !second.SameName);
  EXPECT_EQ(std::string("ALICE") + std::string(35, ' '),
            std::string(second.handle.begin(), second.handle.end()));
  EXPECT_EQ(1, result.counters.sameHandle);
  EXPECT_EQ(0, result.counters.sameName);
  EXPECT_EQ(1, result.counters.samePhone);
  EXPECT_EQ(1, result.counters.samePassword);
  EXPECT_EQ(6, startedWith);
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5, 6}), reached);
  EXPECT_EQ((std::vector<int32_t>{1, 2}), matchedCounts);
}

TEST_F(ScanFixture, OnlyTheSubjectFindsNothing) {
  UserRecord alice = makeUser(kAlice);
  writeUsers(board, {alice});
  scan(1, alice);
  EXPECT_TRUE(result.matches.empty());
  EXPECT_EQ((std::vector<int32_t>{1}), reached);
  EXPECT_TRUE(matchedCounts.empty());
}

TEST_F(ScanFixture, ReadsAcrossBlocks) {
  std::vector<UserRecord> users;
  for (int i = 1; i <= 2500; ++i)
    users.push_back(makeUser({"User" + std::to_string(i), "Name" + std::to_string(i),
                              "V" + std::to_string(i), "D" + std::to_string(i), "P" + std::to_string(i)},
                             i));
  for (int dup : {1000, 1001, 2500}) users[size_t(dup - 1)] = makeUser({"user1", "x", "", "", "p"}, dup);
  writeUsers(board, users);
  scan(1, users[0]);
  EXPECT_EQ((std::vector<int32_t>{1000, 1001, 2500}), numbers());
  EXPECT_EQ(3, result.counters.sameHandle);
  EXPECT_EQ(2500u, reached.size());
}

TEST_F(ScanFixture, IncompleteLastRecordFailsAfterTheWholeOnes) {
  UserRecord alice = makeUser(kAlice);
  writeUsers(board, {alice, makeUser(kAlice, 2)});
  std::string file = board.dataDir + "/USERFILE.DAT";
  writeFileBytes(file, readFileBytes(file) + std::string(500, 'z'));
  try {
    scan(1, alice);
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ("USERFILE.DAT ends in part of a record: 500 bytes after 2 records (" + file + ")", ioErrorText(e));
  }
  EXPECT_EQ((std::vector<int32_t>{1}), matchedCounts);
  EXPECT_EQ((std::vector<int32_t>{1, 2}), reached);
}

TEST_F(ScanFixture, ListerRulesDoNotExemptAllowedPhones) {
  UserRecord alice = makeUser(kAlice);
  UserRecord twin = makeUser(bobWith(0, 0, "555-1111", "555-2222", 0), 2);
  writeUsers(board, {alice, twin});
  config.allowedPhones[0] = "555-1111";
  scan(1, alice);
  EXPECT_TRUE(result.matches.empty());  // the checker's rules exempt the shared voice phone
  allowedPhones = false;
  scan(1, alice);
  EXPECT_EQ((std::vector<int32_t>{2}), numbers());
  EXPECT_EQ(1, result.counters.samePhone);
}

}  // namespace twin
