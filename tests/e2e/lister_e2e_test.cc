// TWINROLL run on small boards: the report file byte for byte, RESTRICT.CBV
// and the final screen.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <initializer_list>

#include "support/board.h"

namespace twin {

using namespace twin::test;

namespace {

const std::string kRule(80, '\xc4');
const std::string kHeader = "TwinRoll v1.01 Report for Tue Sept 6, 1994";

// Joins lines, each ended by CR LF.
std::string crlf(std::initializer_list<std::string> lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

struct ListerE2E : ::testing::Test {
  Board board;
  void SetUp() override { board = makeBoard(); }
  void TearDown() override { removeBoard(board); }
  void config(const std::string& text) { writeFileBytes(board.root + "/TWINWARD.CFG", text); }
  std::string report() { return readFileBytes(board.dataDir + "/TWINROLL.TXT"); }
  std::string restrictFile() { return board.dataDir + "/RESTRICT.CBV"; }
};

// 1 and 3 share a handle (by case) and a password, 2 and 4 a voice phone; 5
// is deleted; 6 has a negative level and shares 2's real name.
std::vector<UserRecord> mixedBoard() {
  return {
      makeUser({"Alice", "Alice Smith", "555-1111", "555-2222", "SECRET"}, 1),
      makeUser({"Bob", "Bob Jones", "555-3333", "", "OTHER"}, 2),
      makeUser({"alice", "Carol King", "555-9999", "", "secret"}, 3),
      makeUser({"Dave", "Dave Lee", "555-3333", "555-0000", "DAVE"}, 4),
      makeUser({"Alice", "Alice Smith", "555-1111", "555-2222", "SECRET", 0}, 5),
      makeUser({"Frank", "Bob Jones", "555-7777", "", "FR", -3}, 6),
  };
}

}  // namespace

TEST_F(ListerE2E, WritesAnEntryForEveryAccountWithDuplicates) {
  writeUsers(board, mixedBoard());
  RunResult r = runTwinroll(board);
  ASSERT_EQ(0, r.exitCode) << r.screen << r.errors;
  const std::string pass = "Pass:  ********";
  EXPECT_EQ(crlf({kHeader, kRule,
                  "Name:  #1 Alice (Alice Smith)", "Phone: 555-1111 / 555-2222", pass,
                  "Dupe:  {H--P} #3 alice (Carol King)", kRule,
                  "Name:  #2 Bob (Bob Jones)", "Phone: 555-3333 / ", pass,
                  "Dupe:  {--#-} #4 Dave (Dave Lee)", kRule,
                  "Name:  #3 alice (Carol King)", "Phone: 555-9999 / ", pass,
                  "Dupe:  {H--P} #1 Alice (Alice Smith)", kRule,
                  "Name:  #4 Dave (Dave Lee)", "Phone: 555-3333 / 555-0000", pass,
                  "Dupe:  {--#-} #2 Bob (Bob Jones)", kRule,
                  "Name:  #6 Frank (Bob Jones)", "Phone: 555-7777 / ", pass,
                  "Dupe:  {-R--} #2 Bob (Bob Jones)", kRule}),
            report());
  // Without a RESTRICT= line no phone number is locked out.
  EXPECT_FALSE(fileExists(restrictFile()));
  // The screen of the last account; the phone line is not padded, so the
  // tail of account 5's longer line stays beside it, as on the board.
  EXPECT_EQ("   ∙ Processed SysPaths.Cfg    Handle:        Frank", screenRow(r.screen, 6));
  EXPECT_EQ("   ∙ Processed TwinWard.Cfg    Real Name:     Bob Jones", screenRow(r.screen, 7));
  EXPECT_EQ("   ∙ Scanning User #6          Phone Numbers: 555-7777 / 555-2222", screenRow(r.screen, 8));
  EXPECT_EQ("   ∙ Scanning for Dupe Accts.  Password:      ********", screenRow(r.screen, 9));
  EXPECT_EQ("   ∙ Total Processed: 100.00%  »»» Duplicates Found: 1", screenRow(r.screen, 11));
  std::string rule12 = "  ";
  for (int i = 0; i < 76; ++i) rule12 += "─";
  EXPECT_EQ(rule12, screenRow(r.screen, 12));
  EXPECT_EQ("   TwinRoll v1.01 - Duplicate listing complete.", screenRow(r.screen, 13));
}

TEST_F(ListerE2E, NoDuplicatesGiveHeaderAndRuleOnly) {
  writeUsers(board, {makeUser({"A", "Ann", "1", "", "a"}, 1), makeUser({"B", "Ben", "2", "", "b"}, 2),
                     makeUser({"C", "Cid", "3", "", "c"}, 3)});
  writeFileBytes(board.dataDir + "/TWINROLL.TXT", "an old report\r\n");
  RunResult r = runTwinroll(board);
  ASSERT_EQ(0, r.exitCode) << r.screen << r.errors;
  EXPECT_EQ(crlf({kHeader, kRule}), report());
  EXPECT_EQ("   ∙ Total Processed: 100.00%  »»» Duplicates Found: 0", screenRow(r.screen, 11));
}

TEST_F(ListerE2E, InactiveLastAccountLeavesTheLastScansFigure) {
  std::vector<UserRecord> users = mixedBoard();
  users.resize(5);
  writeUsers(board, users);
  RunResult r = runTwinroll(board);
  ASSERT_EQ(0, r.exitCode) << r.screen << r.errors;
  EXPECT_EQ("   ∙ Inactive Account Skipped  Password:      ********", screenRow(r.screen, 9));
  EXPECT_EQ("   ∙ Total Processed:  80.00%  »»» Duplicates Found: 0", screenRow(r.screen, 11));
}

TEST_F(ListerE2E, SwitchesShapeTheEntry) {
  config("HANDLES=NO\r\nNAMES=NO\r\nPASSWORDS=NO\r\n");
  writeUsers(board, mixedBoard());
  RunResult r = runTwinroll(board);
  ASSERT_EQ(0, r.exitCode) << r.screen << r.errors;
  EXPECT_EQ(crlf({kHeader, kRule, "", "Phone: 555-3333 / ", "Dupe:  {--#-} #4 Dave (Dave Lee)", kRule, "",
                  "Phone: 555-3333 / 555-0000", "Dupe:  {--#-} #2 Bob (Bob Jones)", kRule}),
            report());
}

// 1 shares a phone with 2 and a handle with 3; 4 has no duplicate.
std::vector<UserRecord> restrictBoard() {
  return {
      makeUser({"Alice", "Alice Smith", "555-1111", "555-2222", "a"}, 1),
      makeUser({"Bob", "Bob Jones", "555-2222", "", "b"}, 2),
      makeUser({"ALICE", "Carol King", "555-3333", "555-4444", "c"}, 3),
      makeUser({"Dave", "Dave Lee", "555-5555", "", "d"}, 4),
  };
}

TEST_F(ListerE2E, RestrictDecisionCountsOnlyTheAccountsOwnPhoneMatches) {
  config("RESTRICT=1\r\n");
  writeUsers(board, restrictBoard());
  RunResult r = runTwinroll(board);
  ASSERT_EQ(0, r.exitCode) << r.screen << r.errors;
  std::string rep = report();
  EXPECT_NE(std::string::npos, rep.find("Phone: 555-1111 / 555-2222 (Added to RESTRICT.CBV)\r\n"));
  EXPECT_NE(std::string::npos, rep.find("Phone: 555-2222 /  (Added to RESTRICT.CBV)\r\n"));
  // Account 3's only duplicate shares no phone: it is not locked out,
  // although the run has counted two phone matches before it.
  EXPECT_NE(std::string::npos, rep.find("Phone: 555-3333 / 555-4444\r\n"));
  // Account 2's voice phone is there already, its data phone is blank.
  EXPECT_EQ("555-1111    \r\n555-2222    \r\n", readFileBytes(restrictFile()));
}

// The lister leaves the ALLOWPHONE= numbers out of RESTRICT.CBV; what it
// lists stays the same.
TEST_F(ListerE2E, AllowedPhonesAreNotAddedButStillListed) {
  writeUsers(board, restrictBoard());
  config("RESTRICT=0\r\n");
  ASSERT_EQ(0, runTwinroll(board).exitCode);
  const std::string plain = report();
  std::remove(restrictFile().c_str());
  config("RESTRICT=0\r\nALLOWPHONE=555-2222\r\nALLOWPHONE=555-3333\r\n");
  ASSERT_EQ(0, runTwinroll(board).exitCode);
  EXPECT_EQ(plain, report());
  EXPECT_EQ("555-1111    \r\n555-4444    \r\n", readFileBytes(restrictFile()));
}

// A nightly lister does not grow the file: every number goes in once.
TEST_F(ListerE2E, ThresholdZeroAddsEveryListedNumberOnce) {
  config("RESTRICT=0\r\n");
  writeUsers(board, restrictBoard());
  writeFileBytes(restrictFile(), "OLD\r\n\x1a");
  const std::string added = "555-1111    \r\n555-2222    \r\n555-3333    \r\n555-4444    \r\n";
  ASSERT_EQ(0, runTwinroll(board).exitCode);
  std::string first = report();
  EXPECT_EQ("OLD\r\n" + added, readFileBytes(restrictFile()));
  ASSERT_EQ(0, runTwinroll(board).exitCode);
  EXPECT_EQ(first, report());  // the notes keep their rule
  EXPECT_EQ("OLD\r\n" + added, readFileBytes(restrictFile()));
  EXPECT_NE(std::string::npos, first.find("Phone: 555-3333 / 555-4444 (Added to RESTRICT.CBV)\r\n"));
}

TEST_F(ListerE2E, PhoneCheckingOffNeverTouchesRestrict) {
  config("RESTRICT=0\r\nPHONE=NO\r\n");
  writeUsers(board, restrictBoard());
  RunResult r = runTwinroll(board);
  ASSERT_EQ(0, r.exitCode) << r.screen << r.errors;
  EXPECT_EQ(crlf({kHeader, kRule, "Name:  #1 Alice (Alice Smith)", "Pass:  ********",
                  "Dupe:  {H---} #3 ALICE (Carol King)", kRule, "Name:  #3 ALICE (Carol King)",
                  "Pass:  ********", "Dupe:  {H---} #1 Alice (Alice Smith)", kRule}),
            report());
  EXPECT_FALSE(fileExists(restrictFile()));
}

TEST_F(ListerE2E, MissingDataDirIsAnIoError) {
  writeFileBytes(board.root + "/SYSPATHS.CFG",
                 sysPathsBytes(board.root + "/NOWHERE", board.textDir, board.workDir, board.mailDir));
  RunResult r = runTwinroll(board);
  EXPECT_EQ(1, r.exitCode);
  EXPECT_NE(std::string::npos, r.errors.find("I/O error 2 (No such file or directory) creating "));
  EXPECT_NE(std::string::npos, r.errors.find("TWINROLL.TXT"));
}

TEST_F(ListerE2E, FailedRestrictUpdateKeepsWhatWasWritten) {
  config("RESTRICT=1\r\n");
  // 1 and 2 share a handle; 2 and 3 share a phone.
  writeUsers(board, {makeUser({"Alice", "A", "555-1111", "", "a"}, 1),
                     makeUser({"alice", "B", "555-2222", "", "b"}, 2),
                     makeUser({"Carl", "C", "555-2222", "", "c"}, 3)});
  ASSERT_EQ(0, mkdir(restrictFile().c_str(), 0755));  // cannot be created as a file
  RunResult r = runTwinroll(board);
  EXPECT_EQ(1, r.exitCode);
  EXPECT_NE(std::string::npos, r.errors.find("RESTRICT.CBV"));
  EXPECT_EQ(crlf({kHeader, kRule, "Name:  #1 Alice (A)", "Phone: 555-1111 / ", "Pass:  ********",
                  "Dupe:  {H---} #2 alice (B)", kRule, "Name:  #2 alice (B)",
                  "Phone: 555-2222 /  (Added to RESTRICT.CBV)"}),
            report());
}

}  // namespace twin
