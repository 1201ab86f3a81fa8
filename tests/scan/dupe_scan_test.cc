#include "scan/dupe_scan.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "support/board.h"

namespace twin {

using namespace twin::test;

namespace {

// One comparison: the subject and the other account, the settings, and
// what the tests must decide.
struct CompareCase {
  const char* name;
  TestUser subject;
  TestUser account;
  const char* allowed = "";  // one ALLOWPHONE= value, "" for none
  bool allowedPhones = true;  // the checker's rules; false: the lister's
  bool handles = true, names = true, phones = true, passwords = true;
  bool H = false, R = false, Ph = false, Pw = false;
};

// Names a case by its name alone (GoogleTest would print its raw bytes).
void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.name; }

const TestUser kAlice{"Alice", "Alice Smith", "555-1111", "555-2222", "SECRET"};
const TestUser kBob{"Bob", "Bob Jones", "555-3333", "555-4444", "OTHER"};

// Bob with some fields taken from the given changes.
TestUser bobWith(const char* handle, const char* name, const char* voice, const char* data,
                 const char* password) {
  TestUser u = kBob;
  if (handle) u.handle = handle;
  if (name) u.realName = name;
  if (voice) u.voicePhone = voice;
  if (data) u.dataPhone = data;
  if (password) u.password = password;
  return u;
}

const CompareCase kCases[] = {
    {"NothingShared", kAlice, kBob},
    {"HandleCaseOfAtoZIsIgnored", kAlice, bobWith("aLICE", 0, 0, 0, 0), "", true,
     true, true, true, true, true},
    {"HandleInnerSpaceCounts", {"Big Al", "", "1", "2", "x"}, {"Big  Al", "n", "3", "4", "y"}},
    {"AccentedCaseIsNotFolded", {"\x81" "ber", "", "1", "2", "x"}, {"\x9a" "BER", "n", "3", "4", "y"}},
    {"AccentedSameByteMatches", {"\x81" "ber", "", "1", "2", "x"}, {"\x81" "BER", "n", "3", "4", "y"},
     "", true, true, true, true, true, true},
    {"BlankRealNamesMatch", {"A", "", "1", "2", "x"}, {"B", "", "3", "4", "y"}, "", true,
     true, true, true, true, false, true},
    {"BlankVoicePhonesDoNotMatch", {"A", "n1", "", "2", "x"}, {"B", "n2", "", "4", "y"}},
    {"PasswordOnly", kAlice, bobWith(0, 0, 0, 0, "secret"), "", true, true, true, true,
     true, false, false, false, true},
    {"EmptyPasswordsMatch", {"A", "n1", "1", "2", ""}, {"B", "n2", "3", "4", ""}, "",
     true, true, true, true, true, false, false, false, true},
    {"VoiceEqualsSubjectsData", kAlice, bobWith(0, 0, "555-2222", 0, 0), "", true, true,
     true, true, true, false, false, true},
    {"DataEqualsSubjectsVoice", kAlice, bobWith(0, 0, 0, "555-1111", 0), "", true, true,
     true, true, true, false, false, true},
    {"BothPhonesSharedCountOnce", kAlice, bobWith(0, 0, "555-1111", "555-2222", 0), "",
     true, true, true, true, true, false, false, true},
    {"AllowedVoiceExemptsSharedData", kAlice, bobWith(0, 0, "555-1111", "555-2222", "secret"),
     "555-1111", true, true, true, true, true, false, false, false, true},
    {"AllowedDataPhone", kAlice, bobWith(0, 0, 0, "555-2222", 0), "555-2222"},
    {"UnsharedAllowedVoiceExemptsNothing", kAlice, bobWith(0, 0, "555-9999", "555-2222", 0),
     "555-9999", true, true, true, true, true, false, false, true},
    {"ListerIgnoresAllowedPhones", kAlice, bobWith(0, 0, "555-1111", "555-2222", 0), "555-1111",
     false, true, true, true, true, false, false, true},
    {"SwitchesOffDecideNothing", kAlice, kAlice, "", true, false, false, false, false},
    {"PhonesOffOnly", kAlice, kAlice, "", true, true, true, false, true, true, true, false,
     true},
    {"EverythingShared", kAlice, kAlice, "", true, true, true, true, true, true, true, true,
     true},
};

struct CompareTest : ::testing::TestWithParam<CompareCase> {};

}  // namespace

TEST_P(CompareTest, DecidesReasonsAndCounts) {
  const CompareCase& c = GetParam();
  CheckerConfig config;
  config.checkHandles = c.handles;
  config.checkNames = c.names;
  config.checkPhones = c.phones;
  config.checkPasswords = c.passwords;
  if (*c.allowed) config.allowedPhones[3] = c.allowed;
  // The same decision from the record and from its compact copy.
  const UserRecord account = makeUser(c.account, 2);
  const CompactAccount compact = compactAccount(account);
  for (const ComparedFields& fields : {comparedFields(account), comparedFields(compact)}) {
    DupeMatch entry;
    ReasonCounters counters{5, 5, 5, 5};  // added to, never reset
    bool matched = compareAccounts(ScanRules{config, c.allowedPhones}, makeSubjectKey(makeUser(c.subject, 1)),
                                   fields, entry, counters);
    EXPECT_EQ(c.H || c.R || c.Ph || c.Pw, matched);
    EXPECT_EQ(c.H, entry.SameHandle);
    EXPECT_EQ(c.R, entry.SameName);
    EXPECT_EQ(c.Ph, entry.SamePhone);
    EXPECT_EQ(c.Pw, entry.SamePassword);
    EXPECT_EQ(5 + c.H, counters.sameHandle);
    EXPECT_EQ(5 + c.R, counters.sameName);
    EXPECT_EQ(5 + c.Ph, counters.samePhone);
    EXPECT_EQ(5 + c.Pw, counters.samePassword);
    EXPECT_EQ(DupeMatch::blankHandle(), entry.handle);  // the scan fills it, not the tests
  }
  // The record rebuilt from the copy holds the same fields.
  EXPECT_EQ(compact.text, compactAccount(recordOf(compact)).text);
}

INSTANTIATE_TEST_SUITE_P(Rules, CompareTest, ::testing::ValuesIn(kCases),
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
