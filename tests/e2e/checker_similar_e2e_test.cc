// SIMILAR= in TWINWARD.CFG: the sysop's report lists the checked account's
// likely duplicates, and nothing else changes on the board; without the
// key a board with no exact match sees no report at all.
#include <gtest/gtest.h>

#include "support/board.h"

namespace twin {

using namespace twin::test;

namespace {

// Filler, then two accounts of one caller that the exact rules miss.
std::vector<UserRecord> likelyPairBoard() {
  std::vector<UserRecord> users;
  const char* letters = "BCDFGHJKMNPQRVWXYZ";
  for (int i = 0; i < 20; ++i) {
    std::string n = std::to_string(100 + i);
    users.push_back(makeUser({std::string("Filler") + letters[i % 18] + letters[i / 18], "Ann Abbot" + n,
                              "212-" + n + "-" + n + "0", "", "PW" + n, 20},
                             i));
  }
  users.push_back(makeUser({"DarkKnight", "Robert Smith", "555-123-4567", "", "MARLIN", 20}));   // 21
  users.push_back(makeUser({"D4rk_Kn1ght2", "Bob Smith", "(555)1234567", "", "MARLIN7", 20}));  // 22
  return users;
}

TEST(CheckerSimilar, ReportsLikelyDuplicatesToTheSysopOnly) {
  Board b = makeBoard("SIMILAR=0.5\r\nTWITPHONE=1\r\nRESTRICT=1\r\n");
  writeUsers(b, likelyPairBoard());
  const FileTree before = snapshotTree(b.dataDir);
  // The dry run shows the section and changes nothing.
  RunResult dry = runTwinward(b, {"--dry-run", "22"});
  EXPECT_EQ(0, dry.exitCode) << dry.errors;
  EXPECT_NE(std::string::npos, dry.screen.find("Likely Dupe")) << dry.screen;
  EXPECT_EQ(before, snapshotTree(b.dataDir));
  EXPECT_FALSE(fileExists(b.workDir + "/S22.DUP"));
  RunResult r = runTwinward(b, {"22"});
  EXPECT_EQ(0, r.exitCode) << r.errors;
  const std::string report = readFileBytes(b.workDir + "/S22.DUP");
  EXPECT_NE(std::string::npos, report.find("Likely Dupe")) << report;
  EXPECT_NE(std::string::npos, report.find("#\x03" "121")) << report;  // the other account, in its colour
  EXPECT_NE(std::string::npos, report.find("Phone (555)1234567 / 555-123-4567")) << report;
  EXPECT_NE(std::string::npos, report.find("Password\x03" "0: the same but for a trailing number")) << report;
  EXPECT_EQ(std::string::npos, report.find("MARLIN"));
  // No notice to the caller, nothing twitted or restricted.
  EXPECT_FALSE(fileExists(b.workDir + "/22.DUP"));
  const FileTree after = snapshotTree(b.dataDir);
  EXPECT_EQ(before.at("USERFILE.DAT").bytes, after.at("USERFILE.DAT").bytes);
  EXPECT_EQ(before.count("RESTRICT.CBV") ? before.at("RESTRICT.CBV").bytes : "",
            after.count("RESTRICT.CBV") ? after.at("RESTRICT.CBV").bytes : "");
  removeBoard(b);
}

TEST(CheckerSimilar, WithoutTheKeyOrAtZeroNothingIsReported) {
  for (const char* config : {"", "SIMILAR=0\r\n"}) {
    Board b = makeBoard(config);
    writeUsers(b, likelyPairBoard());
    RunResult r = runTwinward(b, {"22"});
    EXPECT_EQ(0, r.exitCode) << r.errors;
    EXPECT_FALSE(fileExists(b.workDir + "/S22.DUP")) << config;
    EXPECT_EQ(std::string::npos, r.screen.find("Emailing Sysop")) << config;
    removeBoard(b);
  }
}

TEST(CheckerSimilar, ABadScoreStopsTheRunAsABadNumberDoes) {
  for (const char* value : {"1.5", "high", "0.8.1"}) {
    Board b = makeBoard(std::string("SIMILAR=") + value + "\r\n");
    writeUsers(b, likelyPairBoard());
    RunResult r = runTwinward(b, {"22"});
    EXPECT_EQ(2, r.exitCode) << value;
    EXPECT_NE(std::string::npos, r.screen.find("Numeric Format Incorrect")) << r.screen;
    RunResult check = runProgram(TWINHOST_EXE, {"check"}, b.root);
    EXPECT_EQ(2, check.exitCode) << check.screen;
    removeBoard(b);
  }
  Board b = makeBoard("SIMILAR=0.8\r\n");
  writeUsers(b, likelyPairBoard());
  RunResult check = runProgram(TWINHOST_EXE, {"check"}, b.root);
  EXPECT_NE(std::string::npos, check.screen.find("likely duplicates the exact rules miss, scored 0.80")) << check.screen;
  removeBoard(b);
}

}  // namespace
}  // namespace twin
