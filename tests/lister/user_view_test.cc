#include "lister/user_view.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "support/board_fixture.h"

namespace twin {

using namespace twin::test;

namespace {

constexpr int64_t kSecond = 1'000'000'000;

struct ViewFixture : BoardFixture {
  BoardSettings config;
  UserView view;
  std::string file = board.dataDir + "/USERFILE.DAT";
  ~ViewFixture() override {
    if (view.file.fd >= 0) closeUserView(sys.fs, view);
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
    const size_t v = firstVisitFrom(view, n);
    if (v == view.visits.size() || view.visits[v] != n) return out;
    std::vector<uint32_t> visits;
    candidateVisits(view, v, visits);
    for (uint32_t c : visits) out.push_back(view.visits[c]);
    return out;
  }
  // The handle the view keeps for account n, which must have a group.
  Text keptHandle(int32_t n) {
    const size_t v = firstVisitFrom(view, n);
    if (v == view.visits.size() || view.visits[v] != n) return "(not kept)";
    return trimTrailing(comparedFields(view.fields[v]).handle);
  }
  // A check as the walk makes it, long after the last modification.
  bool check() { return checkUserView(sys.fs, paths, config, view, 2000 * kSecond); }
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
  openUserView(sys.fs, paths, config, view, 2000 * kSecond);
  EXPECT_EQ(2500, view.count);
  EXPECT_FALSE(view.partial);
  EXPECT_EQ(2500u, view.metrics.size());
  EXPECT_EQ((std::vector<int32_t>{7, 1500}), view.visits);
  EXPECT_EQ("User7", keptHandle(7));
  EXPECT_EQ("user7", keptHandle(1500));
  UserRecord rec;
  ASSERT_TRUE(readRecord(sys.fs, view, 1500, rec));
  EXPECT_EQ("user7", handleValue(rec));
  EXPECT_FALSE(readRecord(sys.fs, view, 2501, rec));
  EXPECT_EQ((std::vector<int32_t>{1500}), candidates(7));
  EXPECT_EQ((std::vector<int32_t>{7}), candidates(1500));
}

// Each kind of change the host makes is seen at the next check; without
// one the view stays as it was built.
TEST_F(ViewFixture, ChecksSeeAppendsRewritesAndReplacements) {
  writeUsers(board, distinctUsers(30));
  setModified(1000);
  openUserView(sys.fs, paths, config, view, 2000 * kSecond);
  EXPECT_FALSE(view.racy);
  EXPECT_FALSE(check());
  EXPECT_TRUE(candidates(1).empty());

  // An account appended: a duplicate of account 1.
  putRecord(31, makeUser({"USER1", "new", "", "", "n"}, 31));
  setModified(1001);
  EXPECT_TRUE(check());
  EXPECT_EQ(31, view.count);
  EXPECT_EQ((std::vector<int32_t>{31}), candidates(1));

  // A record rewritten in place, the size unchanged.
  putRecord(5, makeUser({"User1", "five", "", "", "f"}, 5));
  setModified(1002);
  EXPECT_TRUE(check());
  EXPECT_EQ("User1", keptHandle(5));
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
  EXPECT_TRUE(view.visits.empty());
  EXPECT_EQ(3, view.rebuilds);
}

// A build made while the file's time is recent cannot tell a later change
// within the same tick of the file's clock: the view is built once more
// when the time has aged, not at every look before.
TEST_F(ViewFixture, RecentlyModifiedFileIsBuiltAgainOnceItsTimeHasAged) {
  writeUsers(board, distinctUsers(3));
  setModified(1000);
  openUserView(sys.fs, paths, config, view, 1000 * kSecond + kSecond / 2);
  EXPECT_TRUE(view.racy);
  putRecord(2, makeUser({"User1", "two", "", "", "t"}, 2));
  setModified(1000);  // the same time: only the racy mark tells
  EXPECT_FALSE(checkUserView(sys.fs, paths, config, view, 1000 * kSecond + kSecond));
  EXPECT_FALSE(checkUserView(sys.fs, paths, config, view, 1001 * kSecond + kSecond / 2));
  EXPECT_TRUE(candidates(1).empty());
  EXPECT_TRUE(checkUserView(sys.fs, paths, config, view, 1002 * kSecond));
  EXPECT_EQ((std::vector<int32_t>{2}), candidates(1));
  EXPECT_FALSE(view.racy);
  EXPECT_FALSE(checkUserView(sys.fs, paths, config, view, 1004 * kSecond));
  EXPECT_EQ(1, view.rebuilds);
}

// The build on several threads gives the very view one thread gives, on a
// file whose parts end inside groups and in part of a record.
TEST_F(ViewFixture, BuildOnThreadsEqualsBuildOnOne) {
  std::vector<UserRecord> users = distinctUsers(3000);
  for (int i = 0; i < 3000; i += 7) users[size_t(i)] = makeUser({"Same", "n" + std::to_string(i), "", "", "x"}, i + 1);
  for (int i = 3; i < 3000; i += 11) users[size_t(i)] = makeUser({"u" + std::to_string(i), "", "555", "", "y"}, i + 1);
  writeUsers(board, users);
  writeFileBytes(file, readFileBytes(file) + "partial");
  UserView one;
  one.threads = 1;
  openUserView(sys.fs, paths, config, one, 2000 * kSecond);
  view.threads = 5;
  view.recordsPerPart = 128;
  openUserView(sys.fs, paths, config, view, 2000 * kSecond);
  EXPECT_EQ(one.count, view.count);
  EXPECT_EQ(one.partial, view.partial);
  EXPECT_EQ(one.groups.members, view.groups.members);
  EXPECT_EQ(one.groups.groupStart, view.groups.groupStart);
  EXPECT_EQ(one.groups.byAccount, view.groups.byAccount);
  EXPECT_EQ(one.visits, view.visits);
  EXPECT_EQ(one.memberVisit, view.memberVisit);
  ASSERT_EQ(one.metrics.size(), view.metrics.size());
  for (size_t i = 0; i < one.metrics.size(); ++i)
    ASSERT_TRUE(std::memcmp(&one.metrics[i], &view.metrics[i], sizeof(PanelMetrics)) == 0) << i;
  ASSERT_EQ(one.fields.size(), view.fields.size());
  for (size_t i = 0; i < one.fields.size(); ++i) ASSERT_TRUE(one.fields[i].text == view.fields[i].text) << i;
  closeUserView(sys.fs, one);
}

// The fields of the visits are read in one read on the build's threads
// (its last file operation); when that read comes back short, the visits
// it missed are read again, and every visit keeps its own fields.
TEST_F(ViewFixture, FieldsMissedByAShortReadAreReadAgain) {
#ifdef TWIN_FAULTS
  std::vector<UserRecord> users = distinctUsers(400);
  for (int i = 0; i < 400; i += 3) users[size_t(i)] = makeUser({"Same", "n" + std::to_string(i), "", "", "x"}, i + 1);
  writeUsers(board, users);
  UserView whole;
  whole.threads = 3;
  whole.recordsPerPart = 64;
  const long before = sys.fs.faults.count;
  openUserView(sys.fs, paths, config, whole, 2000 * kSecond);
  const long ops = sys.fs.faults.count - before;
  ASSERT_GT(whole.visits.size(), 100u);
  view.threads = 3;
  view.recordsPerPart = 64;
  sys.fs.faults = FaultPlan{.failAt = sys.fs.faults.count + ops, .shortIo = true, .count = sys.fs.faults.count};
  openUserView(sys.fs, paths, config, view, 2000 * kSecond);
  EXPECT_GT(sys.fs.faults.count - sys.fs.faults.failAt, 0) << "the missed visits were not read again";
  ASSERT_EQ(whole.visits, view.visits);
  for (size_t i = 0; i < whole.fields.size(); ++i) {
    ASSERT_TRUE(whole.fields[i].text == view.fields[i].text) << i;
    ASSERT_EQ(whole.fields[i].level, view.fields[i].level) << i;
  }
  closeUserView(sys.fs, whole);
#else
  GTEST_SKIP() << "built without the fault seam";
#endif
}

TEST_F(ViewFixture, TrailingPartOfARecordIsNoted) {
  writeUsers(board, distinctUsers(3));
  writeFileBytes(file, readFileBytes(file) + "partial");
  openUserView(sys.fs, paths, config, view, 2000 * kSecond);
  EXPECT_EQ(3, view.count);
  EXPECT_TRUE(view.partial);
}

}  // namespace twin
