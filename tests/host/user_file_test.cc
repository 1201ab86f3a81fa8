#include "host/user_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "kit/fatal_display.h"
#include "support/board.h"
#include "support/board_fixture.h"

namespace twin {

using namespace twin::test;

namespace {

struct UserFileFixture : BoardFixture {
  void tenUsers() {
    std::vector<UserRecord> users;
    for (int i = 1; i <= 10; ++i) users.push_back(makeUser({"User" + std::to_string(i), "", "", "", ""}, i));
    writeUsers(board, users);
  }
};

}  // namespace

TEST_F(UserFileFixture, ReadsRecordsByNumber) {
  tenUsers();
  UserRecord r;
  EXPECT_EQ(10, readUser(sys, paths, 10, r));
  EXPECT_EQ("User10", handleValue(r));
  EXPECT_THROW(readUser(sys, paths, 11, r), RunStop);
  EXPECT_EQ("*** Error: User Number Invalid", row12());
  EXPECT_THROW(readUser(sys, paths, 0, r), RunStop);
}

TEST_F(UserFileFixture, PartialRecordIsNotCounted) {
  tenUsers();
  std::string bytes = readFileBytes(board.dataDir + "/USERFILE.DAT") + std::string(500, 'z');
  writeFileBytes(board.dataDir + "/USERFILE.DAT", bytes);
  UserRecord r;
  EXPECT_EQ(10, readUser(sys, paths, 1, r));
  EXPECT_EQ(10, userCount(10 * 1048 + 1047));
}

TEST_F(UserFileFixture, FieldWritesLeaveEveryOtherByteAsTheFileHasIt) {
  tenUsers();
  std::string before = readFileBytes(board.dataDir + "/USERFILE.DAT");
  UserRecord r;
  readUser(sys, paths, 4, r);
  writeUserFields(sys, paths, 4, r, {});
  EXPECT_EQ(before, readFileBytes(board.dataDir + "/USERFILE.DAT"));
  // A copy that differs everywhere writes only the named fields.
  r.bytes.fill('#');
  writeUserFields(sys, paths, 4, r, {userField::SecurityLevel, userField::Flag('T'), userField::Extra(8)});
  std::string after = readFileBytes(board.dataDir + "/USERFILE.DAT");
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < after.size(); ++i) {
    size_t at = i - 3 * kUserRecordSize;
    bool named = i >= 3 * kUserRecordSize && i < 4 * kUserRecordSize &&
                 (at == 373 || at == 374 || at == 343 + 19 || (at >= 490 && at < 502));
    EXPECT_EQ(named ? '#' : before[i], after[i]) << "byte " << i;
  }
  EXPECT_THROW(writeUserFields(sys, paths, 11, r, {userField::Credits}), RunStop);
  EXPECT_EQ(after, readFileBytes(board.dataDir + "/USERFILE.DAT"));
}

TEST_F(UserFileFixture, CurrentDirectoryCopyIsPreferred) {
  tenUsers();
  writeUsers(Board{board.root, board.root, "", "", ""}, {makeUser({"Local", "", "", "", ""})});
  UserRecord r;
  EXPECT_EQ(1, readUser(sys, paths, 1, r));
  EXPECT_EQ("Local", handleValue(r));
}

TEST_F(UserFileFixture, MissingFileIsFatal) {
  unlink((board.dataDir + "/USERFILE.DAT").c_str());
  UserRecord r;
  EXPECT_THROW(readUser(sys, paths, 1, r), RunStop);
  EXPECT_EQ("*** Error: USERFILE.DAT missing!", row12());
}

TEST_F(UserFileFixture, ShortPathRecordIsAnIoError) {
  writeFileBytes(board.root + "/SYSPATHS.CFG", std::string(359, ' '));
  try {
    readHostPaths(sys);
    FAIL();
  } catch (const IoError& e) {
    EXPECT_EQ("reading", e.op);
  }
}

TEST_F(UserFileFixture, MissingPathRecordShowsThreePlainLines) {
  unlink((board.root + "/SYSPATHS.CFG").c_str());
  std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", "/nonexistent-dir", 1);
  EXPECT_THROW(readHostPaths(sys), RunStop);
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ("SYSPATHS.CFG not found!", trimTrailing(rowBytes(sys.con, 1)));
  EXPECT_EQ("This program must be run from your \\VBBS directory, or your", trimTrailing(rowBytes(sys.con, 2)));
  EXPECT_EQ("\\VBBS directory must be in your Path.", trimTrailing(rowBytes(sys.con, 3)));
}

TEST(HostPathsFields, DirectoryValueEndsAtNulAndSpaces) {
  HostPaths p;
  std::string bytes = sysPathsBytes("/bbs/data", "/bbs/text", "", "/bbs/mail");
  std::copy(bytes.begin(), bytes.end(), p.bytes.begin());
  EXPECT_EQ("/bbs/data", dataDir(p));
  EXPECT_EQ("", workDir(p));
  p.bytes[80 + 4] = 0;
  EXPECT_EQ("/bbs", dataDir(p));
}

}  // namespace twin
