#include "scan/dupe_scan.h"

#include <gtest/gtest.h>
#include <unistd.h>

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
  ScanForm form = ScanForm::Checker;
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
    {"HandleCaseOfAtoZIsIgnored", kAlice, bobWith("aLICE", 0, 0, 0, 0), "", ScanForm::Checker,
     true, true, true, true, true},
    {"HandleInnerSpaceCounts", {"Big Al", "", "1", "2", "x"}, {"Big  Al", "n", "3", "4", "y"}},
    {"AccentedCaseIsNotFolded", {"\x81" "ber", "", "1", "2", "x"}, {"\x9a" "BER", "n", "3", "4", "y"}},
    {"AccentedSameByteMatches", {"\x81" "ber", "", "1", "2", "x"}, {"\x81" "BER", "n", "3", "4", "y"},
     "", ScanForm::Checker, true, true, true, true, true},
    {"BlankRealNamesMatch", {"A", "", "1", "2", "x"}, {"B", "", "3", "4", "y"}, "", ScanForm::Checker,
     true, true, true, true, false, true},
    {"BlankVoicePhonesDoNotMatch", {"A", "n1", "", "2", "x"}, {"B", "n2", "", "4", "y"}},
    {"PasswordOnly", kAlice, bobWith(0, 0, 0, 0, "secret"), "", ScanForm::Checker, true, true, true,
     true, false, false, false, true},
    {"EmptyPasswordsMatch", {"A", "n1", "1", "2", ""}, {"B", "n2", "3", "4", ""}, "",
     ScanForm::Checker, true, true, true, true, false, false, false, true},
    {"VoiceEqualsSubjectsData", kAlice, bobWith(0, 0, "555-2222", 0, 0), "", ScanForm::Checker, true,
     true, true, true, false, false, true},
    {"DataEqualsSubjectsVoice", kAlice, bobWith(0, 0, 0, "555-1111", 0), "", ScanForm::Checker, true,
     true, true, true, false, false, true},
    {"BothPhonesSharedCountOnce", kAlice, bobWith(0, 0, "555-1111", "555-2222", 0), "",
     ScanForm::Checker, true, true, true, true, false, false, true},
    {"AllowedVoiceExemptsSharedData", kAlice, bobWith(0, 0, "555-1111", "555-2222", "secret"),
     "555-1111", ScanForm::Checker, true, true, true, true, false, false, false, true},
    {"AllowedDataPhone", kAlice, bobWith(0, 0, 0, "555-2222", 0), "555-2222"},
    {"UnsharedAllowedVoiceExemptsNothing", kAlice, bobWith(0, 0, "555-9999", "555-2222", 0),
     "555-9999", ScanForm::Checker, true, true, true, true, false, false, true},
    {"ListerIgnoresAllowedPhones", kAlice, bobWith(0, 0, "555-1111", "555-2222", 0), "555-1111",
     ScanForm::Lister, true, true, true, true, false, false, true},
    {"SwitchesOffDecideNothing", kAlice, kAlice, "", ScanForm::Checker, false, false, false, false},
    {"PhonesOffOnly", kAlice, kAlice, "", ScanForm::Checker, true, true, false, true, true, true, false,
     true},
    {"EverythingShared", kAlice, kAlice, "", ScanForm::Checker, true, true, true, true, true, true, true,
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
  DupeMatch entry;
  ReasonCounters counters{5, 5, 5, 5};  // added to, never reset
  bool matched = compareAccounts(c.form, config, makeSubjectKey(makeUser(c.subject, 1)),
                                 makeUser(c.account, 2), entry, counters);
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

INSTANTIATE_TEST_SUITE_P(Rules, CompareTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RoundedPercent, RoundsHalfToEven) {
  struct {
    int32_t p, n, want;
  } cases[] = {{1, 8, 12}, {3, 8, 38}, {5, 8, 62}, {7, 8, 88}, {8, 8, 100}, {1, 3, 33},
               {2, 3, 67}, {1, 200, 0}, {3, 200, 2}, {0, 0, 100}};
  for (const auto& c : cases) EXPECT_EQ(c.want, roundedPercent(c.p, c.n)) << c.p << "/" << c.n;
}

namespace {

struct ScanFixture : ::testing::Test {
  Board board = makeBoard();
  Sys sys{makeConsole(OutputMode::Plain, -1), {}};
  HostPaths paths;
  CheckerConfig config;
  MatchList matches;
  int32_t dupeCount = -1;
  ReasonCounters counters;
  std::string oldDir;
  ScanFixture() {
    char buf[4096];
    oldDir = getcwd(buf, sizeof buf);
    EXPECT_EQ(0, chdir(board.root.c_str()));
    paths = readHostPaths(sys);
    clearScreen(sys.con);
  }
  ~ScanFixture() override {
    EXPECT_EQ(0, chdir(oldDir.c_str()));
    removeBoard(board);
  }
  // Runs one scan with the fixture's settings and results.
  void scan(int32_t subjectNumber, const UserRecord& subject, ScanForm form = ScanForm::Checker,
            int32_t listerCount = 0) {
    scanForDupes(sys, paths, config, form, ScanSubject{subjectNumber, &subject},
                 ScanOutcome{matches, dupeCount, counters}, listerCount);
  }
  std::string row(int r) { return trimTrailing(rowBytes(sys.con, r)); }
  // The user numbers of the filled entries.
  std::vector<int32_t> numbers() {
    std::vector<int32_t> v;
    for (const DupeMatch& m : filledEntries(matches)) v.push_back(m.userNumber);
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
  matches.entries.resize(3);  // a fresh list replaces what was there
  scan(2, users[1]);
  EXPECT_EQ(2, dupeCount);
  EXPECT_EQ((std::vector<int32_t>{1, 6}), numbers());
  const DupeMatch& first = matches.entries[0];
  EXPECT_TRUE(first.SamePhone && !first.SameHandle && !first.SameName && !first.SamePassword);
  const DupeMatch& second = matches.entries[1];
  EXPECT_TRUE(second.SameHandle && second.SamePassword && !second.SamePhone && !second.SameName);
  EXPECT_EQ(std::string("ALICE") + std::string(35, ' '),
            std::string(second.handle.begin(), second.handle.end()));
  EXPECT_EQ(3u, matches.entries.size());
  EXPECT_EQ(DupeMatch::blankHandle(), matches.entries.back().handle);
  EXPECT_EQ(1, counters.sameHandle);
  EXPECT_EQ(0, counters.sameName);
  EXPECT_EQ(1, counters.samePhone);
  EXPECT_EQ(1, counters.samePassword);
  EXPECT_EQ("   \xf9 Total Processed: 100%     \xaf\xaf\xaf Duplicates Found: 2", row(12));
}

TEST_F(ScanFixture, OnlyTheSubjectFindsNothing) {
  UserRecord alice = makeUser(kAlice);
  writeUsers(board, {alice});
  scan(1, alice);
  EXPECT_EQ(0, dupeCount);
  EXPECT_EQ(1u, matches.entries.size());
  EXPECT_EQ("   \xf9 Total Processed: 100%", row(12));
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
  EXPECT_EQ(3, counters.sameHandle);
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
    EXPECT_EQ("reading", e.op);
    EXPECT_EQ(EIO, e.err);
    EXPECT_NE(std::string::npos, e.path.find("USERFILE.DAT"));
  }
  EXPECT_EQ(1, dupeCount);
  EXPECT_EQ("   \xf9 Total Processed: 100%     \xaf\xaf\xaf Duplicates Found: 1", row(12));
}

TEST_F(ScanFixture, ListerFormShowsItsWalkAndAddsUpCounters) {
  UserRecord alice = makeUser(kAlice);
  UserRecord twin = makeUser(bobWith(0, 0, "555-1111", "555-2222", 0), 2);
  std::vector<UserRecord> users = {alice, twin};
  for (int i = 3; i <= 5; ++i) users.push_back(makeUser({"C" + std::to_string(i), "", "", "", "z"}, i));
  writeUsers(board, users);
  config.allowedPhones[0] = "555-1111";  // the lister does not exempt
  scan(1, alice, ScanForm::Lister, 5);
  scan(2, twin, ScanForm::Lister, 5);
  EXPECT_EQ((std::vector<int32_t>{1}), numbers());
  EXPECT_EQ(2, counters.samePhone);
  EXPECT_EQ("   \xf9 Total Processed:  40.00%  \xaf\xaf\xaf Duplicates Found: 1", row(11));
  EXPECT_EQ("", row(12));
}

}  // namespace twin
