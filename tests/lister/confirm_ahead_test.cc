#include "lister/confirm_ahead.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include "lister/list_report.h"
#include "support/board_fixture.h"

namespace twin {

using namespace twin::test;

namespace {

constexpr int64_t kSecond = 1'000'000'000;

struct AheadFixture : BoardFixture {
  BoardSettings config;
  UserView view;
  ListReport report;  // the tails of the lines, shared with the workers
  AheadPool pool;  // after the view and the report: stopped first
  std::string file = board.dataDir + "/USERFILE.DAT";
  ~AheadFixture() override {
    if (view.file.fd >= 0) closeUserView(sys.fs, view);
  }
  void setModified(int64_t second) {
    timespec times[2] = {{time_t(second), 0}, {time_t(second), 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, file.c_str(), times, 0));
  }
  // What the walk finds for visit v by itself.
  std::pair<std::vector<ListedDupe>, std::string> own(size_t v) {
    std::vector<uint32_t> candidates;
    std::vector<ListedDupe> dupes;
    confirmVisit(config, view, v, candidates, dupes);
    LineBlock lines;
    const UserRecord account = recordOf(view.fields[v]);
    formatDupeLines(config, report, ListEntry{view.visits[v], &account, dupes, &view}, lines);
    return {dupes, lines.bytes.substr(0, lines.used)};
  }
  // The workers prepare the report's lines, as in a run.
  void start(int threads) {
    startAhead(pool, config, view, threads,
               [this](const ListEntry& entry, LineBlock& out) { formatDupeLines(config, report, entry, out); });
  }
  // Takes visits from .. to as the walk does, each from the workers or, when
  // they leave it to the walk, confirmed by the walk; returns how many came
  // from the workers.
  size_t expectOwnFrom(size_t from, size_t to) {
    std::vector<ListedDupe> dupes;
    LineBlock lines;
    size_t ahead = 0;
    for (size_t v = from; v <= to; ++v) {
      const auto [wantDupes, wantLines] = own(v);
      if (!takeAhead(pool, v, dupes, lines)) continue;
      ++ahead;
      EXPECT_EQ(wantDupes.size(), dupes.size()) << v;
      for (size_t i = 0; i < std::min(dupes.size(), wantDupes.size()); ++i) {
        EXPECT_EQ(wantDupes[i].visit, dupes[i].visit) << v;
        EXPECT_EQ(wantDupes[i].reasons, dupes[i].reasons) << v;
      }
      EXPECT_TRUE(wantLines == lines.bytes.substr(0, lines.used)) << v;
    }
    return ahead;
  }
  // Waits (a few seconds at most) until the workers have done every visit
  // queued.
  void awaitWorkers() {
    for (int i = 0; i < 5000; ++i) {
      {
        std::lock_guard<std::mutex> l(pool.lock);
        if (std::all_of(pool.window.begin(), pool.window.end(),
                        [](const AheadVisit& a) { return a.state == AheadVisit::State::Done; }))
          return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Takes visits from .. to from the workers, each as the walk finds it.
  void expectAheadFrom(size_t from, size_t to) {
    std::vector<ListedDupe> dupes;
    LineBlock lines;
    for (size_t v = from; v <= to; ++v) {
      ASSERT_TRUE(takeAhead(pool, v, dupes, lines)) << v;
      const auto [wantDupes, wantLines] = own(v);
      ASSERT_EQ(wantDupes.size(), dupes.size()) << v;
      for (size_t i = 0; i < dupes.size(); ++i) {
        EXPECT_EQ(wantDupes[i].visit, dupes[i].visit) << v;
        EXPECT_EQ(wantDupes[i].reasons, dupes[i].reasons) << v;
      }
      EXPECT_TRUE(wantLines == lines.bytes.substr(0, lines.used)) << v;
    }
  }
};

// The even accounts share a blank real name (a group of 600), some of them
// a handle in two letter cases.
std::vector<UserRecord> bigGroup() {
  std::vector<UserRecord> users;
  for (int i = 1; i <= 1200; ++i) {
    const std::string s = std::to_string(i);
    TestUser u{i % 10 == 0 ? (i % 20 ? "Twin" : "TWIN") : "User" + s, i % 2 ? "Name " + s : "", "V" + s, "",
               "pw" + s};
    users.push_back(makeUser(u, i));
  }
  return users;
}

}  // namespace

// Account 1 joins the group after ten visits: every visit moves one place
// on in the rebuilt view, and what the workers made for the old one must
// not be taken for it.
TEST_F(AheadFixture, ResultsAreTheWalksOwnAndFollowARebuiltView) {
  writeUsers(board, bigGroup());
  setModified(1000);
  openUserView(sys.fs, paths, config, view, 2000 * kSecond);
  ASSERT_EQ(600u, view.visits.size());
  start(4);
  expectAheadFrom(0, 9);

  int fd = ::open(file.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  const UserRecord joined = makeUser({"User1", "", "V1", "", "pw1"}, 1);
  ASSERT_EQ(ssize_t(kUserRecordSize), pwrite(fd, joined.bytes.data(), kUserRecordSize, 0));
  ::close(fd);
  setModified(1001);
  holdAhead(pool);
  const bool rebuilt = checkUserView(sys.fs, paths, config, view, 2000 * kSecond);
  releaseAhead(pool, rebuilt);
  ASSERT_TRUE(rebuilt);
  ASSERT_EQ(601u, view.visits.size());
  expectAheadFrom(11, 40);
}

// Small groups (pairs and threes sharing a name, some a phone) mixed with
// one big group: the small visits go ahead in batches, the big ones alone;
// the walk confirms the first visit of a batch no worker has begun itself.
// Every visit is the walk's own, also after a rebuild in the middle.
TEST_F(AheadFixture, BatchesOfSmallGroupsAreTheWalksOwn) {
  std::vector<UserRecord> users;
  for (int i = 1; i <= 3000; ++i) {
    const std::string s = std::to_string(i);
    const std::string voice = i % 4 ? "V" + s : "V" + std::to_string(i / 8);
    TestUser u{i % 9 == 0 ? "Many" : "User" + s, "Name " + std::to_string(i / 3), voice, "", "pw" + s};
    users.push_back(makeUser(u, i));
  }
  writeUsers(board, users);
  setModified(1000);
  openUserView(sys.fs, paths, config, view, 2000 * kSecond);
  ASSERT_GT(view.visits.size(), 2900u);
  start(3);
  std::vector<ListedDupe> dupes;
  LineBlock lines;
  EXPECT_FALSE(takeAhead(pool, 0, dupes, lines));  // queues the first batches
  awaitWorkers();
  EXPECT_GT(expectOwnFrom(1, 1700), 100u);

  int fd = ::open(file.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  const UserRecord changed = makeUser({"User2000", "Name 1", "V1", "", "pw1"}, 2000);
  ASSERT_EQ(ssize_t(kUserRecordSize),
            pwrite(fd, changed.bytes.data(), kUserRecordSize, off_t(1999) * off_t(kUserRecordSize)));
  ::close(fd);
  setModified(1001);
  holdAhead(pool);
  const bool rebuilt = checkUserView(sys.fs, paths, config, view, 2000 * kSecond);
  releaseAhead(pool, rebuilt);
  ASSERT_TRUE(rebuilt);
  expectOwnFrom(1701, view.visits.size() - 1);
}

// On one thread the walk confirms every visit itself.
TEST_F(AheadFixture, OneThreadTakesNothingAhead) {
  writeUsers(board, bigGroup());
  openUserView(sys.fs, paths, config, view, 2000 * kSecond);
  start(1);
  std::vector<ListedDupe> dupes;
  LineBlock lines;
  EXPECT_FALSE(takeAhead(pool, 0, dupes, lines));
}

}  // namespace twin
