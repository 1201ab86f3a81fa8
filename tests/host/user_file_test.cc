/*
 * Checks how user records of fixed size are read, counted and partly rewritten in USERFILE.DAT,
 * and how SYSPATHS.CFG, which tells where the data lies, is read. Most tests start from tenUsers,
 * whose handles carry the record number, so a handle shows which record a read delivered. Some
 * calls take the paths and a user number, others a file already opened through findUserFile and
 * openFile. Refusals with a fixed message arrive as HostFailure, short reads as IoError.
 */
#include "host/user_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "host/host_failure.h"
#include "support/board.h"
#include "support/board_fixture.h"
#include "support/console_rows.h"

namespace twin {

using namespace twin::test;

namespace {

// Runs a step that must fail with the given kind and the host's words.
template <class Step>
void expectFailure(HostFailure::Kind kind, const char* message, Step step) {
  // Only HostFailure is caught: an IoError from the step leaves this helper and fails the test.
  try {
    step();
    ADD_FAILURE() << "no failure, expected " << message;
  } catch (const HostFailure& f) {
    EXPECT_EQ(int(kind), int(f.kind)) << message;
    EXPECT_EQ(message, f.message);
  }
}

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
  // The return value is the number of records in the file, not the number asked for; the next test
  // reads record 1 and still gets 10.
  EXPECT_EQ(10, readUser(sys.fs, paths, 10, r));
  EXPECT_EQ("User10", handleValue(r));
  for (int32_t n : {11, 0, -1})
    expectFailure(HostFailure::Kind::UserNumberInvalid, "User Number Invalid",
                  [&] { readUser(sys.fs, paths, n, r); });
  // The host layer draws nothing: the display is the program's.
  EXPECT_EQ("", row12());
}

TEST_F(UserFileFixture, PartialRecordIsNotCounted) {
  tenUsers();
  std::string bytes = readFileBytes(board.dataDir + "/USERFILE.DAT") + std::string(500, 'z');
  writeFileBytes(board.dataDir + "/USERFILE.DAT", bytes);
  UserRecord r;
  EXPECT_EQ(10, readUser(sys.fs, paths, 1, r));
  // 11527 bytes are one short of eleven records, so the count stays at 10.
  EXPECT_EQ(10, userCount(10 * 1048 + 1047));
}

// Reads from an open file deliver whole records only: a block stops before
// the part of a record at the end, and that part read as a record fails.
TEST_F(UserFileFixture, OpenFileReadsTakeWholeRecordsOnly) {
  tenUsers();
  writeFileBytes(board.dataDir + "/USERFILE.DAT", readFileBytes(board.dataDir + "/USERFILE.DAT") + "partial");
  File f = openFile(sys.fs, findUserFile(sys.fs, paths), OpenMode::Read);
  FileGuard guard{f};
  std::vector<UserRecord> block(4);
  // The start is the number of records to skip, and the size of block is the most that is read.
  // Skipping 8 leaves records 9 and 10, so 2 come back; skipping 10 leaves only the partial one,
  // which gives 0 and no exception.
  EXPECT_EQ(4u, readUserBlock(sys.fs, f, 0, block));
  EXPECT_EQ("User4", handleValue(block[3]));
  EXPECT_EQ(2u, readUserBlock(sys.fs, f, 8, block));
  EXPECT_EQ("User10", handleValue(block[1]));
  EXPECT_EQ(0u, readUserBlock(sys.fs, f, 10, block));
  UserRecord r;
  // Here the number counts from 1, unlike the start of a block.
  readUserAt(sys.fs, f, 7, r);
  EXPECT_EQ("User7", handleValue(r));
  EXPECT_THROW(readUserAt(sys.fs, f, 11, r), IoError);
  closeFile(sys.fs, f);
}

// Numbers in runs and apart, repeated and past the end: each record as
// readUser gives it, and a number the file does not hold whole fails.
TEST_F(UserFileFixture, SteadyReadsGiveEachRecordAskedFor) {
  tenUsers();
  File f = openFile(sys.fs, findUserFile(sys.fs, paths), OpenMode::Read);
  FileGuard guard{f};
  // Two runs, a lone 5, a repeated 10 and a step back to 4. Results must stand in the order asked
  // for, one for each number, duplicates included.
  const std::vector<int32_t> numbers = {1, 2, 3, 5, 7, 8, 9, 10, 10, 4};
  std::vector<UserRecord> out;
  readUsersSteady(sys.fs, f, numbers, out);
  ASSERT_EQ(numbers.size(), out.size());
  for (size_t i = 0; i < numbers.size(); ++i) {
    UserRecord one;
    readUser(sys.fs, paths, numbers[i], one);
    EXPECT_EQ(one.bytes, out[i].bytes) << numbers[i];
  }
  // One bad number fails the whole call, even when valid ones come before it.
  for (const std::vector<int32_t>& bad : {std::vector<int32_t>{9, 10, 11}, std::vector<int32_t>{11}})
    EXPECT_THROW(readUsersSteady(sys.fs, f, bad, out), IoError);
  closeFile(sys.fs, f);
}

TEST_F(UserFileFixture, FieldWritesLeaveEveryOtherByteAsTheFileHasIt) {
  tenUsers();
  std::string before = readFileBytes(board.dataDir + "/USERFILE.DAT");
  UserRecord r;
  readUser(sys.fs, paths, 4, r);
  // With no fields named, the write must leave the file as it is.
  writeUserFields(sys.fs, paths, 4, r, {});
  EXPECT_EQ(before, readFileBytes(board.dataDir + "/USERFILE.DAT"));
  // A copy that differs everywhere writes only the named fields.
  r.bytes.fill('#');
  writeUserFields(sys.fs, paths, 4, r, {userField::SecurityLevel, userField::Flag('T'), userField::Extra(8)});
  std::string after = readFileBytes(board.dataDir + "/USERFILE.DAT");
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < after.size(); ++i) {
    // Offset within record 4. Before that record the unsigned subtraction wraps, which does not
    // matter because named tests the range of i first. The flag byte is at 343 + 19, T being
    // nineteen letters after A.
    size_t at = i - 3 * kUserRecordSize;
    bool named = i >= 3 * kUserRecordSize && i < 4 * kUserRecordSize &&
                 (at == 373 || at == 374 || at == 343 + 19 || (at >= 490 && at < 502));
    EXPECT_EQ(named ? '#' : before[i], after[i]) << "byte " << i;
  }
  expectFailure(HostFailure::Kind::UserNumberInvalid, "User Number Invalid",
                [&] { writeUserFields(sys.fs, paths, 11, r, {userField::Credits}); });
  // A refused write must neither change nor lengthen the file.
  EXPECT_EQ(after, readFileBytes(board.dataDir + "/USERFILE.DAT"));
}

TEST_F(UserFileFixture, CurrentDirectoryCopyIsPreferred) {
  tenUsers();
  // Puts a file with one record into board.root, so both the count of 1 and the handle tell which
  // copy was read.
  writeUsers(Board{board.root, board.root, "", "", ""}, {makeUser({"Local", "", "", "", ""})});
  UserRecord r;
  EXPECT_EQ(1, readUser(sys.fs, paths, 1, r));
  EXPECT_EQ("Local", handleValue(r));
}

TEST_F(UserFileFixture, MissingFileIsFatal) {
  unlink((board.dataDir + "/USERFILE.DAT").c_str());
  UserRecord r;
  expectFailure(HostFailure::Kind::NoUserFile, "USERFILE.DAT missing!", [&] { readUser(sys.fs, paths, 1, r); });
  expectFailure(HostFailure::Kind::NoUserFile, "USERFILE.DAT missing!", [&] { findUserFile(sys.fs, paths); });
  EXPECT_EQ("", row12());
}

TEST_F(UserFileFixture, ShortPathRecordIsAnIoError) {
  // A path record that exists but is too short is an IoError; an absent one is the HostFailure of
  // the next test.
  writeFileBytes(board.root + "/SYSPATHS.CFG", std::string(359, ' '));
  try {
    readHostPaths(sys.fs);
    FAIL();
  } catch (const IoError& e) {
    EXPECT_EQ("reading", e.op);
  }
}

TEST_F(UserFileFixture, MissingPathRecordIsAFailure) {
  unlink((board.root + "/SYSPATHS.CFG").c_str());
  // Copied before setenv, which may invalidate the pointer getenv returned.
  std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  // Keeps a SYSPATHS.CFG in a directory of the machine's own PATH from being found instead.
  setenv("PATH", "/nonexistent-dir", 1);
  expectFailure(HostFailure::Kind::NoPathRecord, "SYSPATHS.CFG not found!", [&] { readHostPaths(sys.fs); });
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ("", trimTrailing(rowBytes(sys.con, 1)));
}

TEST(HostPathsFields, DirectoryValueEndsAtNulAndSpaces) {
  HostPaths p;
  std::string bytes = sysPathsBytes("/bbs/data", "/bbs/text", "", "/bbs/mail");
  std::copy(bytes.begin(), bytes.end(), p.bytes.begin());
  EXPECT_EQ("/bbs/data", dataDir(p));
  EXPECT_EQ("", workDir(p));
  // The data directory field starts at byte 80, so this NUL replaces the second slash of
  // "/bbs/data". The value ends there although "data" still follows.
  p.bytes[80 + 4] = 0;
  EXPECT_EQ("/bbs", dataDir(p));
}

}  // namespace twin
