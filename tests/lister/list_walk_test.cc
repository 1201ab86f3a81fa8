// The walk's entries taken by a consumer of the test's own, beside no
// report: every active account that the scan finds duplicates for has one
// entry, in account order, with exactly the scan's duplicates and reasons;
// what the consumer prepares ahead for big groups reaches it with the
// entry it was made for.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lister/lister_run.h"
#include "scan/dupe_scan.h"
#include "support/board_fixture.h"

namespace twin {

using namespace twin::test;

namespace {

// An entry as the consumer keeps it.
struct Taken {
  int32_t userNumber = 0;
  Text handle;
  std::vector<std::pair<int32_t, ReasonMask>> dupes;
  bool prepared = false;
  bool preparedMatches = false;  // what take got is what prepare made for this entry
};

// The consumer's own prepared bytes: the account and its duplicates' numbers.
std::string digest(const ListEntry& entry) {
  std::string s = std::to_string(entry.userNumber) + ":";
  for (size_t i = 0; i < entry.dupes.size(); ++i) s += std::to_string(dupeNumber(entry, i)) + ",";
  return s;
}

struct WalkFixture : BoardFixture {
  // Walks the board with the settings text and collects every entry.
  std::vector<Taken> walk(const std::string& settings, bool prepare) {
    writeFileBytes(board.root + "/TWINWARD.CFG", settings);
    ListerRun run = makeListerRun(sys);
    run.paths = paths;
    run.config = readSettings(sys.fs, ConfigReader::Lister).settings;
    config = run.config;
    std::vector<Taken> taken;
    EntrySink sink;
    if (prepare)
      sink.prepare = [](const ListEntry& entry, LineBlock& out) {
        out.bytes = digest(entry);
        out.used = out.bytes.size();
      };
    sink.take = [&taken](const ListEntry& entry, const LineBlock* prepared) {
      Taken t{entry.userNumber, trimTrailing(comparedFields(*entry.account).handle), {}, prepared != nullptr, false};
      for (size_t i = 0; i < entry.dupes.size(); ++i)
        t.dupes.emplace_back(dupeNumber(entry, i), entry.dupes[i].reasons);
      if (prepared) t.preparedMatches = prepared->bytes.substr(0, prepared->used) == digest(entry);
      taken.push_back(std::move(t));
    };
    walkListEntries(run, sink);
    return taken;
  }

  // What the scan of the whole file finds for every active account that has
  // duplicates.
  std::vector<Taken> scanned(const std::vector<UserRecord>& users) {
    std::vector<Taken> want;
    File f = openFile(sys.fs, board.dataDir + "/USERFILE.DAT", OpenMode::Read);
    FileGuard guard{f};
    for (size_t i = 0; i < users.size(); ++i) {
      if (securityLevel(users[i]) == 0) continue;
      const int32_t n = int32_t(i + 1);
      const MatchList matches =
          scanUserFile(sys.fs, f, ScanRules{config, AllowedPhones::Listed}, ScanSubject{n, &users[i]}, {}).matches;
      if (matches.empty()) continue;
      Taken t{n, trimTrailing(comparedFields(users[i]).handle), {}, false, false};
      for (const DupeMatch& m : matches) t.dupes.emplace_back(m.userNumber, m.reasons);
      want.push_back(std::move(t));
    }
    closeFile(sys.fs, f);
    return want;
  }

  BoardSettings config;
};

void expectSameEntries(const std::vector<Taken>& want, const std::vector<Taken>& got) {
  ASSERT_EQ(want.size(), got.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(want[i].userNumber, got[i].userNumber);
    EXPECT_EQ(want[i].handle, got[i].handle) << want[i].userNumber;
    EXPECT_EQ(want[i].dupes, got[i].dupes) << want[i].userNumber;
  }
}

// Small pools of values, so that most accounts share something, and some
// inactive accounts.
std::vector<UserRecord> mixedUsers(std::mt19937& rng, int count) {
  const std::string handles[] = {"Ann", "ANN", "Bob", "", "Cy", "Dee", "Eve"};
  const std::string names[] = {"", "Ann Lee", "ann lee", "Bob Roe", "Cy Cy"};
  const std::string phones[] = {"", "555-1111", "555-2222", "555-3333"};
  const std::string passwords[] = {"", "apple", "APPLE", "pear"};
  const int16_t levels[] = {10, 10, 10, 0, 255};
  auto pick = [&rng](const auto& pool) { return pool[rng() % std::size(pool)]; };
  std::vector<UserRecord> users;
  for (int i = 1; i <= count; ++i)
    users.push_back(makeUser({pick(handles) + (rng() % 3 ? std::to_string(i) : ""), pick(names), pick(phones),
                              pick(phones), pick(passwords), pick(levels)},
                             i));
  return users;
}

}  // namespace

TEST_F(WalkFixture, EntriesAreTheScansOwnUnderEverySwitch) {
  struct Case {
    const char* settings;
  } cases[] = {{""}, {"HANDLES=NO\r\n"}, {"NAMES=NO\r\nPASSWORDS=NO\r\n"}, {"PHONE=NO\r\nRESTRICT=1\r\n"}};
  std::mt19937 rng(7);
  const std::vector<UserRecord> users = mixedUsers(rng, 300);
  writeUsers(board, users);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    const std::vector<Taken> got = walk(c.settings, false);
    expectSameEntries(scanned(users), got);
    for (const Taken& t : got) EXPECT_FALSE(t.prepared);
  }
}

// Half of the accounts share a blank real name: their visits are confirmed
// ahead on the workers, and each prepared block reaches take with the entry
// it was made for; the other half are pairs by phone, which the walk
// confirms itself between them.
TEST_F(WalkFixture, PreparedBlocksArriveWithTheirEntries) {
  std::vector<UserRecord> users;
  for (int n = 1; n <= 1200; ++n) {
    const std::string s = std::to_string(n);
    const std::string phone = n % 2 ? "P" + std::to_string(n / 4) : "E" + s;
    users.push_back(makeUser({"User" + s, n % 2 ? "Person " + s : "", phone, "", "pw" + s}, n));
  }
  writeUsers(board, users);
  const std::vector<Taken> got = walk("", true);
  expectSameEntries(scanned(users), got);
  size_t prepared = 0;
  for (const Taken& t : got) {
    if (!t.prepared) continue;
    ++prepared;
    EXPECT_TRUE(t.preparedMatches) << t.userNumber;
  }
  EXPECT_GT(prepared, 0u);
  EXPECT_LT(prepared, got.size());
}

}  // namespace twin
