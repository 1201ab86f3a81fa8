/*
 * Checks the comparison of two accounts and the user file scan built on it. The shared case table
 * drives the comparison on a full record, on its compact copy and in the lister's form. The
 * fixture then writes a user file, scans it with callbacks that record the progress, and the tests
 * check matches, counters and reports. The last test takes the comparison as its reference for the
 * scan, so when both it and a table case fail, look at the table case first.
 */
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
  const BoardSettings config = configOf(c);
  const Reasons& w = c.want;
  // The same decision from the record and from its compact copy.
  const UserRecord account = makeUser(c.other, 2);
  const CompactAccount compact = compactAccount(account);
  for (const ComparedFields& fields : {comparedFields(account), comparedFields(compact)}) {
    DupeMatch entry;
    ReasonCounters counters{5, 5, 5, 5};  // added to, never reset
    bool matched = compareAccounts(ScanRules{config, c.checkerRules ? AllowedPhones::Exempt : AllowedPhones::Listed}, makeSubjectKey(makeUser(c.subject, 1)),
                                   fields, entry, counters);
    EXPECT_EQ(w.any(), matched);
    EXPECT_EQ(w.handle, bool(entry.reasons & kSameHandle));
    EXPECT_EQ(w.name, bool(entry.reasons & kSameName));
    EXPECT_EQ(w.phone, bool(entry.reasons & kSamePhone));
    EXPECT_EQ(w.password, bool(entry.reasons & kSamePassword));
    // The flag adds 0 or 1, so a found reason must give 6. Starting from 5 tells adding from
    // assigning, and an account that shares both phones still counts once.
    EXPECT_EQ(5 + w.handle, counters.sameHandle);
    EXPECT_EQ(5 + w.name, counters.sameName);
    EXPECT_EQ(5 + w.phone, counters.samePhone);
    EXPECT_EQ(5 + w.password, counters.samePassword);
    EXPECT_EQ(DupeMatch::blankHandle(), entry.handle);  // the scan fills it, not the tests
  }
  // The lister's form finds the same under its rules (where an allowed
  // phone would change nothing).
  if (!(c.checkerRules && *c.allowed)) {
    // This form is given no choice of phone rule. AllowedDataPhone, for one, expects no reason
    // because of the exemption, while the lister's rules would report the shared 555-2222, so such
    // rows are left out.
    const ReasonMask reasons = compactReasons(compactSubject(config, compactAccount(makeUser(c.subject, 1))), compact);
    EXPECT_EQ(w.handle, bool(reasons & kSameHandle));
    EXPECT_EQ(w.name, bool(reasons & kSameName));
    EXPECT_EQ(w.phone, bool(reasons & kSamePhone));
    EXPECT_EQ(w.password, bool(reasons & kSamePassword));
  }
  // The record rebuilt from the copy holds the same fields.
  EXPECT_EQ(compact.text, compactAccount(recordOf(compact)).text);
}

// The row's name becomes part of the test's name, so GoogleTest needs it to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Rules, CompareTest, ::testing::ValuesIn(kScanCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

struct ScanFixture : ::testing::Test {
  Board board = makeBoard();
  FileSystem fs;
  BoardSettings config;
  bool allowedPhones = true;
  ScanResult result;
  // What the scan reported as it went.
  int32_t startedWith = -1;
  // Neither this list nor matchedCounts is cleared between scans. A test that scans more than once
  // can rely only on result, which each completed scan replaces.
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
      // Asks for the next report at the very next user; the tests that expect one entry per record
      // depend on it.
      return p + 1;
    };
    progress.matched = [this](int32_t found) { matchedCounts.push_back(found); };
    // If the scan throws, result keeps its earlier value, and only what the callbacks recorded
    // tells how far it came.
    result = scanUserFile(fs, f, ScanRules{config, allowedPhones ? AllowedPhones::Exempt : AllowedPhones::Listed}, ScanSubject{subjectNumber, &subject},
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
  // Users 3 and 4 share every compared field with the subject, so only their levels can keep them
  // out.
  scan(2, users[1]);
  EXPECT_EQ((std::vector<int32_t>{1, 6}), numbers());
  const DupeMatch& first = result.matches[0];
  EXPECT_EQ(kSamePhone, first.reasons);
  const DupeMatch& second = result.matches[1];
  EXPECT_EQ(kSameHandle | kSamePassword, second.reasons);
  // The entry holds the other account's handle in its own letter case, filled with spaces to 40
  // bytes: 5 letters and 35 spaces.
  EXPECT_EQ(std::string("ALICE") + std::string(35, ' '),
            std::string(second.handle.begin(), second.handle.end()));
  EXPECT_EQ(1, result.counters.sameHandle);
  EXPECT_EQ(0, result.counters.sameName);
  EXPECT_EQ(1, result.counters.samePhone);
  EXPECT_EQ(1, result.counters.samePassword);
  EXPECT_EQ(6, startedWith);
  // Skipped accounts, the subject among them, are still reported as reached. The matched callback
  // gets the running total instead, 1 at user 1 and 2 at user 6.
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
  // These three share only the handle with user 1, and only when case is ignored. Two are
  // neighbours and one is the last record, so a record lost or shifted between reads would change
  // the numbers found.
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
  // User 2 was matched and reported before the error, so a caller may already have acted on
  // matches when the scan throws.
  EXPECT_EQ((std::vector<int32_t>{1}), matchedCounts);
  EXPECT_EQ((std::vector<int32_t>{1, 2}), reached);
}

TEST_F(ScanFixture, ListerRulesDoNotExemptAllowedPhones) {
  UserRecord alice = makeUser(kAlice);
  // Both phones are shared but only the voice phone is allowed below. The empty result under the
  // checker's rules shows that an allowed shared voice phone exempts the shared data phone too.
  UserRecord twin = makeUser(bobWith(0, 0, "555-1111", "555-2222", 0), 2);
  writeUsers(board, {alice, twin});
  config.allowedPhones[0] = "555-1111";
  scan(1, alice);
  EXPECT_TRUE(result.matches.empty());  // the checker's rules exempt the shared voice phone
  // File and settings stay the same, so the second result can differ only through the phone rule.
  allowedPhones = false;
  scan(1, alice);
  EXPECT_EQ((std::vector<int32_t>{2}), numbers());
  EXPECT_EQ(1, result.counters.samePhone);
}

// The scan passes over an account only when no test can match it.  On
// fields that differ only in letter case, in bit 5 of a byte that is no
// letter ('@' and '`'), or in one byte anywhere in the field, the scan must
// find exactly what comparing every active account finds.
TEST_F(ScanFixture, FindsWhatComparingEveryAccountFinds) {
  // With one more byte these handles fill all 40 bytes, so x, X and y differ in the very last one:
  // x and X must match, y must not.
  const std::string longName(39, 'N');
  const std::vector<std::string> handles = {"Al", "AL", "aL", "@l", "`l", "Al ", "A l", "Am", longName + "x",
                                            longName + "X", longName + "y", "\x81" "l", "\x9a" "l"};
  const std::vector<std::string> names = {"", "Bo", "BO", "b@", "B`", std::string(20, 'q') + "Q", std::string(21, 'q')};
  const std::vector<std::string> phones = {"", "555-1", "555-1 ", "555-2", "555-1234-567", "555-1234-568",
                                           "555-1234-56"};
  const std::vector<std::string> passwords = {"", "pw", "PW", "p@", "p`", "PASSWORD", "PASSWORd", "PASSWORE"};
  uint32_t seed = 12345;
  auto pick = [&seed](const std::vector<std::string>& from) {
    // A fixed seed and unsigned wraparound give the same boards on every run. The pick uses the
    // upper bits because the low bits of such a generator repeat after few steps.
    seed = seed * 1103515245u + 12345u;
    return from[(seed >> 16) % from.size()];
  };
  std::vector<UserRecord> users;
  for (int p = 1; p <= 400; ++p) {
    // A braced list is evaluated from left to right, so the five picks always draw in the same
    // order.
    TestUser u{pick(handles), pick(names), pick(phones), pick(phones), pick(passwords)};
    // The test for 11 comes first: user 143, a multiple of both 11 and 13, gets level 0, while
    // user 13 gets -1.
    u.securityLevel = int16_t(p % 11 == 0 ? 0 : p % 13 == 0 ? -1 : 10);
    users.push_back(makeUser(u, p));
  }
  writeUsers(board, users);
  config.allowedPhones[0] = "555-2";
  for (int round = 0; round < 16; ++round) {
    // The four low bits of round are the switches, so 16 rounds cover every combination. Round 5,
    // binary 0101, checks handles and phones only.
    config.checkHandles = round & 1;
    config.checkNames = round & 2;
    config.checkPhones = round & 4;
    config.checkPasswords = round & 8;
    allowedPhones = round % 3 == 0;
    // The subject moves on by 97 users a round and may be inactive: round 2 takes user 195, whose
    // level is -1, and must still find its matches.
    const int32_t subject = 1 + (round * 97) % 400;
    const SubjectKey key = makeSubjectKey(users[size_t(subject - 1)]);
    MatchList want;
    ReasonCounters wantCounters;
    for (int32_t p = 1; p <= 400; ++p) {
      const ComparedFields fields = comparedFields(users[size_t(p - 1)]);
      DupeMatch entry;
      // These are the scan's own reasons to pass over an account. They must stay the same here, or
      // the reference would differ from the scan for a reason other than the comparison.
      if (p == subject || fields.level <= 0) continue;
      if (compareAccounts(ScanRules{config, allowedPhones ? AllowedPhones::Exempt : AllowedPhones::Listed}, key, fields, entry, wantCounters))
        addMatch(want, entry, p, fields.handle);
    }
    scan(subject, users[size_t(subject - 1)]);
    // Stops the test on a difference, since the loop below indexes both lists by the size of one.
    ASSERT_EQ(want.size(), result.matches.size()) << "round " << round;
    for (size_t i = 0; i < want.size(); ++i) {
      const DupeMatch& a = want[i];
      const DupeMatch& b = result.matches[i];
      EXPECT_TRUE(a.userNumber == b.userNumber && a.handle == b.handle && a.reasons == b.reasons)
          << "round " << round << ", user " << a.userNumber;
    }
    EXPECT_EQ(wantCounters.sameHandle, result.counters.sameHandle);
    EXPECT_EQ(wantCounters.sameName, result.counters.sameName);
    EXPECT_EQ(wantCounters.samePhone, result.counters.samePhone);
    EXPECT_EQ(wantCounters.samePassword, result.counters.samePassword);
  }
}

}  // namespace twin
