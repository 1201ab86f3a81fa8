// TWINWARD's scan and restricted-phone update on small boards: the progress
// rows of the screen and RESTRICT.CBV byte for byte.
#include <gtest/gtest.h>

#include "support/board.h"

namespace twin {

using namespace twin::test;

namespace {

// The checked account's two lines as RESTRICT.CBV takes them.
const std::string kAliceLines = "555-1111    \r\n555-2222    \r\n";
const std::string kUpdating = " ∙ Updating RESTRICT.CBV";  // from row 14, column 41

struct CheckerScanE2E : ::testing::Test {
  Board board;
  void SetUp() override { board = makeBoard(); }
  void TearDown() override { removeBoard(board); }
  void config(const std::string& text) { writeFileBytes(board.root + "/TWINWARD.CFG", text); }
  std::string restrictFile() { return board.dataDir + "/RESTRICT.CBV"; }
  // Alice, then accounts that share her voice phone, phoneTwins of them.
  void aliceWith(int phoneTwins, bool extraUnrelated = true) {
    std::vector<UserRecord> users = {makeUser({"Alice", "Alice Smith", "555-1111", "555-2222", "pw"}, 1)};
    for (int i = 0; i < phoneTwins; ++i)
      users.push_back(makeUser({"Twin" + std::to_string(i), "T", "555-1111", "", "t"}, i + 2));
    if (extraUnrelated) users.push_back(makeUser({"Zed", "Z", "555-9999", "", "z"}, 9));
    writeUsers(board, users);
  }
};

}  // namespace

TEST_F(CheckerScanE2E, ShowsProgressAndDuplicateCount) {
  aliceWith(2);
  RunResult r = runTwinward(board, {"1"});
  ASSERT_EQ(0, r.exitCode) << r.screen << r.errors;
  EXPECT_EQ("   ∙ Total Processed: 100%     »»» Duplicates Found: 2", screenRow(r.screen, 12));
  // Without a RESTRICT= line the file is never touched.
  EXPECT_FALSE(fileExists(restrictFile()));
  EXPECT_EQ(std::string::npos, r.screen.find(kUpdating));
}

TEST_F(CheckerScanE2E, NoDuplicatesShowNoCount) {
  aliceWith(0);
  RunResult r = runTwinward(board, {"1"});
  ASSERT_EQ(0, r.exitCode) << r.screen << r.errors;
  EXPECT_EQ("   ∙ Total Processed: 100%", screenRow(r.screen, 12));
}

TEST_F(CheckerScanE2E, ThresholdZeroAddsThePhonesOnce) {
  config("RESTRICT=0\r\n");
  aliceWith(0);
  RunResult r = runTwinward(board, {"1"});
  ASSERT_EQ(0, r.exitCode) << r.screen << r.errors;
  EXPECT_EQ(kUpdating, screenRow(r.screen, 14).substr(40));
  EXPECT_EQ(kAliceLines, readFileBytes(restrictFile()));
  // The next run finds both numbers there: the file stays as it is, while
  // the screen still says what the threshold decided.
  r = runTwinward(board, {"1"});
  ASSERT_EQ(0, r.exitCode);
  EXPECT_EQ(kUpdating, screenRow(r.screen, 14).substr(40));
  EXPECT_EQ(kAliceLines, readFileBytes(restrictFile()));
}

// A number the sysop exempted is never locked out, even when the threshold
// says to add the account's phones.
TEST_F(CheckerScanE2E, AllowedPhoneIsNeverAdded) {
  config("RESTRICT=0\r\nALLOWPHONE=555-1111\r\n");
  aliceWith(0);
  ASSERT_EQ(0, runTwinward(board, {"1"}).exitCode);
  EXPECT_EQ("555-2222    \r\n", readFileBytes(restrictFile()));
  config("RESTRICT=0\r\nALLOWPHONE=555-1111\r\nALLOWPHONE=555-2222\r\n");
  std::remove(restrictFile().c_str());
  ASSERT_EQ(0, runTwinward(board, {"1"}).exitCode);
  EXPECT_FALSE(fileExists(restrictFile()));  // nothing to add: not created
}

TEST_F(CheckerScanE2E, ThresholdCountsPhoneMatches) {
  config("RESTRICT=2\r\n");
  aliceWith(1);
  writeFileBytes(restrictFile(), "HOST\r\n\x1a");
  RunResult r = runTwinward(board, {"1"});
  ASSERT_EQ(0, r.exitCode) << r.screen << r.errors;
  EXPECT_EQ(std::string::npos, r.screen.find(kUpdating));
  EXPECT_EQ("HOST\r\n\x1a", readFileBytes(restrictFile()));

  aliceWith(2);
  r = runTwinward(board, {"1"});
  ASSERT_EQ(0, r.exitCode) << r.screen << r.errors;
  EXPECT_EQ("HOST\r\n" + kAliceLines, readFileBytes(restrictFile()));
}

TEST_F(CheckerScanE2E, AllowedPhoneIsNotCounted) {
  config("RESTRICT=1\r\nALLOWPHONE=555-1111\r\n");
  aliceWith(1);
  RunResult r = runTwinward(board, {"1"});
  ASSERT_EQ(0, r.exitCode) << r.screen << r.errors;
  EXPECT_FALSE(fileExists(restrictFile()));
}

TEST_F(CheckerScanE2E, IncompleteLastRecordStopsTheRun) {
  aliceWith(1);
  std::string file = board.dataDir + "/USERFILE.DAT";
  writeFileBytes(file, readFileBytes(file) + std::string(100, 'z'));
  RunResult r = runTwinward(board, {"1"});
  EXPECT_EQ(1, r.exitCode);
  const std::string message = "USERFILE.DAT ends in part of a record: 100 bytes after 3 records (" + file + ")";
  EXPECT_EQ(message + "\n", r.errors);
  // Row 12 and the row it wraps into.
  EXPECT_EQ("*** Error: " + message, screenRow(r.screen, 12) + screenRow(r.screen, 13));
}

}  // namespace twin
