#include "lister/user_view.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "support/board_fixture.h"

namespace twin {

using namespace twin::test;

namespace {

constexpr int64_t kSecond = 1'000'000'000;

struct ViewFixture : BoardFixture {
  CheckerConfig config;
  UserView view;
  std::string file = board.dataDir + "/USERFILE.DAT";
  ~ViewFixture() override {
    if (view.file.fd >= 0) closeUserView(sys, view);
  }
  // Sets the file's modification time to the given second since the epoch.
  void setModified(int64_t second) {
    timespec times[2] = {{time_t(second), 0}, {time_t(second), 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, file.c_str(), times, 0));
  }
  // Writes record n (1-based) in place, or at the end.
  void putRecord(int n, const UserRecord& rec) {
    int fd = ::open(file.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ssize_t(kUserRecordSize), pwrite(fd, rec.bytes.data(), kUserRecordSize, off_t(n - 1) * off_t(kUserRecordSize)));
    ::close(fd);
  }
  std::vector<int32_t> candidates(int32_t n) {
    std::vector<int32_t> out;
    candidatesOf(view.groups, n, out);
    return out;
  }
  // A check as the walk makes it, long after the last modification.
  bool check() { return checkUserView(sys, paths, config, view, 2000 * kSecond); }
  Text handleOf(const UserRecord* rec) { return rec ? handleValue(*rec) : "(none)"; }
};

// Accounts 1 .. n with distinct fields.
std::vector<UserRecord> distinctUsers(int n) {
  std::vector<UserRecord> users;
  for (int i = 1; i <= n; ++i) {
    std::string s = std::to_string(i);
    users.push_back(makeUser({"User" + s, "Name " + s, "V" + s, "D" + s, "pw" + s}, i));
  }
  return users;
}

}  // namespace

TEST_F(ViewFixture, ServesRecordsAcrossBlocksAndGroupsTheFile) {
  std::vector<UserRecord> users = distinctUsers(2500);
  users[1499] = makeUser({"user7", "x", "", "", "q"}, 1500);
  writeUsers(board, users);
  openUserView(sys, paths, config, view, 2000 * kSecond);
  EXPECT_EQ(2500, view.count);
  EXPECT_FALSE(view.partial);
  for (int n : {1, 999, 1000, 1001, 2500, 3}) EXPECT_EQ(handleValue(users[size_t(n - 1)]), handleOf(walkRecord(sys, view, n))) << n;
  EXPECT_EQ(nullptr, walkRecord(sys, view, 2501));
  UserRecord rec;
  ASSERT_TRUE(readRecord(sys, view, 1500, rec));
  EXPECT_EQ("user7", handleValue(rec));
  EXPECT_FALSE(readRecord(sys, view, 2501, rec));
  EXPECT_EQ((std::vector<int32_t>{1500}), candidates(7));
  EXPECT_EQ((std::vector<int32_t>{7}), candidates(1500));
}

// Each kind of change the host makes is seen at the next check; without
// one the view stays as it was built.
TEST_F(ViewFixture, ChecksSeeAppendsRewritesAndReplacements) {
  writeUsers(board, distinctUsers(30));
  setModified(1000);
  openUserView(sys, paths, config, view, 2000 * kSecond);
  EXPECT_FALSE(view.racy);
  EXPECT_FALSE(check());
  EXPECT_TRUE(candidates(1).empty());

  // An account appended: a duplicate of account 1.
  putRecord(31, makeUser({"USER1", "new", "", "", "n"}, 31));
  setModified(1001);
  EXPECT_TRUE(check());
  EXPECT_EQ(31, view.count);
  EXPECT_EQ((std::vector<int32_t>{31}), candidates(1));

  // A record rewritten in place, the size unchanged; the record read ahead
  // before is read again.
  ASSERT_EQ("User5", handleOf(walkRecord(sys, view, 5)));
  putRecord(5, makeUser({"User1", "five", "", "", "f"}, 5));
  setModified(1002);
  EXPECT_TRUE(check());
  EXPECT_EQ("User1", handleOf(walkRecord(sys, view, 5)));
  EXPECT_EQ((std::vector<int32_t>{5, 31}), candidates(1));

  // The file replaced by another one of the same size and time.
  std::vector<UserRecord> other = distinctUsers(31);
  std::string replacement = board.dataDir + "/USERFILE.NEW";
  std::string bytes;
  for (const UserRecord& u : other) bytes.append(reinterpret_cast<const char*>(u.bytes.data()), u.bytes.size());
  writeFileBytes(replacement, bytes);
  timespec times[2] = {{1002, 0}, {1002, 0}};
  ASSERT_EQ(0, utimensat(AT_FDCWD, replacement.c_str(), times, 0));
  ASSERT_EQ(0, std::rename(replacement.c_str(), file.c_str()));
  EXPECT_TRUE(check());
  EXPECT_TRUE(candidates(1).empty());
  EXPECT_EQ("User5", handleOf(walkRecord(sys, view, 5)));
  EXPECT_EQ(3, view.rebuilds);
}

// A build made while the file's time is recent cannot tell a later change
// within the same tick of the file's clock: the next check builds again,
// and so on until the time lies back far enough.
TEST_F(ViewFixture, RecentlyModifiedFileIsLookedAtAgain) {
  writeUsers(board, distinctUsers(3));
  setModified(1000);
  openUserView(sys, paths, config, view, 1000 * kSecond + kSecond / 2);
  EXPECT_TRUE(view.racy);
  putRecord(2, makeUser({"User1", "two", "", "", "t"}, 2));
  setModified(1000);  // the same time: only the racy mark tells
  EXPECT_TRUE(checkUserView(sys, paths, config, view, 1000 * kSecond + kSecond));
  EXPECT_EQ((std::vector<int32_t>{2}), candidates(1));
  EXPECT_TRUE(view.racy);
  EXPECT_TRUE(checkUserView(sys, paths, config, view, 1003 * kSecond));
  EXPECT_FALSE(view.racy);
  EXPECT_FALSE(checkUserView(sys, paths, config, view, 1004 * kSecond));
}

TEST_F(ViewFixture, TrailingPartOfARecordIsNoted) {
  writeUsers(board, distinctUsers(3));
  writeFileBytes(file, readFileBytes(file) + "partial");
  openUserView(sys, paths, config, view, 2000 * kSecond);
  EXPECT_EQ(3, view.count);
  EXPECT_TRUE(view.partial);
}

}  // namespace twin
