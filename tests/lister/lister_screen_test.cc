#include "lister/lister_screen.h"

#include <gtest/gtest.h>

#include <random>

#include "lister/lister_run.h"
#include "support/board.h"
#include "support/console_rows.h"

namespace twin {

using namespace twin::test;

namespace {

// Everything of the model that a later write or the renderers can see.
void expectSameScreen(const Console& a, const Console& b, const std::string& where) {
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      const Cell& x = cellAt(a, r, c);
      const Cell& y = cellAt(b, r, c);
      ASSERT_TRUE(x.ch == y.ch && x.attr == y.attr)
          << where << ": row " << r << ", column " << c << ": " << int(x.ch) << "/" << int(x.attr)
          << " against " << int(y.ch) << "/" << int(y.attr);
    }
  }
  EXPECT_EQ(a.row, b.row) << where;
  EXPECT_EQ(a.col, b.col) << where;
  EXPECT_EQ(a.fg, b.fg) << where;
  EXPECT_EQ(a.bg, b.bg) << where;
}

// A random text of up to max bytes: mostly letters and spaces, sometimes a
// byte the console treats specially, or one of code page 437's upper half.
std::string randomValue(std::mt19937& rng, size_t max) {
  const size_t n = rng() % (max + 1);
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    unsigned k = rng() % 60;
    if (k == 0) s += char("\x03\x07\x08\x0a\x0d"[rng() % 5]);
    else if (k == 1) s += char(0x80 + rng() % 128);
    else if (k < 6) s += ' ';
    else s += char('a' + rng() % 26);
  }
  return s;
}

// One account of a random walk: its record (short and long values; long
// handles and names wrap into the next row) and the count its scan found.
struct WalkAccount {
  UserRecord rec;
  int32_t dupeCount = 0;
};

WalkAccount randomAccount(std::mt19937& rng, bool plain) {
  TestUser u;
  auto value = [&](size_t max) {
    std::string v = randomValue(rng, max);
    if (plain) {
      for (char& c : v)
        if (c == 3 || c == 7 || c == 8 || c == 10 || c == 13) c = 'x';
    }
    return v;
  };
  u.handle = value(rng() % 3 == 0 ? 40 : 12);
  u.realName = value(rng() % 3 == 0 ? 40 : 20);
  u.voicePhone = value(12);
  u.dataPhone = value(12);
  u.securityLevel = rng() % 5 != 0 ? 10 : 0;
  WalkAccount a{makeUser(u), 0};
  const unsigned k = rng() % 10;
  if (u.securityLevel != 0) a.dupeCount = k < 6 ? 0 : k < 9 ? int32_t(1 + rng() % 12) : int32_t(rng() % 2000000);
  return a;
}

// One account written straight away, as the straightforward lister does it:
// each count of the scan in turn.
void writeDirectly(Console& con, int32_t number, int32_t userCount, const WalkAccount& a) {
  AccountPanel p;
  setPanelFields(p, a.rec);
  p.userNumber = number;
  p.userCount = userCount;
  p.active = securityLevel(a.rec) != 0;
  for (PanelWrite w : {PanelWrite::Number, PanelWrite::Handle, PanelWrite::Name, PanelWrite::Phones,
                       PanelWrite::Password, PanelWrite::NoDupesYet, PanelWrite::Rule, PanelWrite::Status})
    applyPanelWrite(con, p, w);
  if (!p.active) return;
  applyPanelWrite(con, p, PanelWrite::Progress);
  for (int32_t k = 1; k <= a.dupeCount && k <= 30; ++k) {
    p.dupeCount = k;
    applyPanelWrite(con, p, PanelWrite::DupesFound);
  }
  p.dupeCount = a.dupeCount;
  if (a.dupeCount > 30) applyPanelWrite(con, p, PanelWrite::DupesFound);
}

// A console with the lister's banner, as the walk finds it.
Console bannerConsole() {
  Console con = makeConsole(OutputMode::Plain, -1);
  showListerBanner(con);
  return con;
}

// A walk of accounts first .. first + size - 1, each account's record kept
// for the batch to fetch.
struct RandomWalk {
  int32_t first = 1;
  int32_t userCount = 0;
  std::vector<WalkAccount> accounts;
  std::vector<PanelMetrics> metrics;  // from account 1 on; zero before first
  RecordSource records;
  const WalkAccount& at(int32_t n) const { return accounts[size_t(n - first)]; }
};

RandomWalk randomWalk(std::mt19937& rng) {
  RandomWalk w;
  w.first = 1 + int32_t(rng() % 5) * int32_t(rng() % 100000);
  const int size = 1 + int(rng() % 700);
  w.userCount = w.first + size - 1 + int32_t(rng() % 3) * int32_t(rng() % 1000);
  const bool plain = rng() % 4 != 0;
  w.metrics.assign(size_t(w.first - 1), PanelMetrics{});
  for (int i = 0; i < size; ++i) {
    w.accounts.push_back(randomAccount(rng, plain || rng() % 20 != 0));
    w.metrics.push_back(panelMetrics(w.accounts.back().rec));
  }
  return w;
}

}  // namespace

// The batch holds most writes back, yet after every flush the model is the
// one that writing everything gives: cells, colours, cursor and colours in
// force.  Accounts that found duplicates go one by one, the runs between
// them through queueAccounts.
TEST(PanelBatch, FlushedScreenEqualsWritingEverything) {
  std::mt19937 rng(1994);
  for (int trial = 0; trial < 80; ++trial) {
    RandomWalk w = randomWalk(rng);
    w.records = [&w](int32_t n) { return w.at(n).rec; };
    Console direct = bannerConsole();
    Console batched = bannerConsole();
    PanelBatch batch;
    const int32_t last = w.first + int32_t(w.accounts.size()) - 1;
    int32_t n = w.first;
    while (n <= last) {
      if (w.at(n).dupeCount > 0 || rng() % 7 == 0) {
        writeDirectly(direct, n, w.userCount, w.at(n));
        PanelShape shape{n, w.userCount, 0, w.metrics[size_t(n - 1)]};
        queueAccount(batched, batch, w.records, shape);
        shape.dupeCount = w.at(n).dupeCount;
        if (shape.dupeCount > 0) queueDupesFound(batched, batch, w.records, shape);
        ++n;
      } else {
        int32_t to = n;
        while (to < last && w.at(to + 1).dupeCount == 0 && rng() % 40 != 0) ++to;
        for (int32_t k = n; k <= to; ++k) writeDirectly(direct, k, w.userCount, w.at(k));
        queueAccounts(batched, batch, w.records, n, to, w.userCount, w.metrics);
        n = to + 1;
      }
      if (rng() % 97 == 0) {
        flushPanels(batched, batch, w.records);
        expectSameScreen(direct, batched, "trial " + std::to_string(trial) + ", account " + std::to_string(n));
        if (HasFatalFailure()) return;
      }
    }
    flushPanels(batched, batch, w.records);
    expectSameScreen(direct, batched, "trial " + std::to_string(trial) + ", end");
    if (HasFatalFailure()) return;
  }
}

// Superseded writes are dropped: a run of plain accounts leaves few held,
// and nothing is fetched before the flush.
TEST(PanelBatch, HoldsOnlyWritesThatMayShow) {
  Console con = bannerConsole();
  PanelBatch batch;
  std::vector<UserRecord> users;
  std::vector<PanelMetrics> metrics;
  for (int32_t n = 1; n <= 200; ++n) {
    users.push_back(makeUser({"User" + std::to_string(n % 7), "Name", "555-" + std::to_string(n % 1000), "", "p"}));
    metrics.push_back(panelMetrics(users.back()));
  }
  int fetched = 0;
  RecordSource records = [&](int32_t n) {
    ++fetched;
    return users[size_t(n - 1)];
  };
  queueAccounts(con, batch, records, 1, 200, 200, metrics);
  // One write a place: each covers the one before.
  for (const auto& h : batch.held) EXPECT_LE(h.size(), 1u);
  EXPECT_EQ(0, fetched);
  EXPECT_EQ("", trimTrailing(rowBytes(con, 8)));  // nothing written yet
  flushPanels(con, batch, records);
  EXPECT_EQ(1, fetched);
  EXPECT_EQ(" \xf9 Scanning User #200", rowBytes(con, 8).substr(2, 21));
  EXPECT_EQ("Phone Numbers: 555-200 / ", rowBytes(con, 8).substr(31, 25));
}

}  // namespace twin
