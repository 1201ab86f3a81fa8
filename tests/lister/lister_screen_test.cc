#include "lister/lister_screen.h"

#include <gtest/gtest.h>

#include <random>

#include "lister/lister_run.h"
#include "support/board.h"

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

// A panel of random fields: short and long values (long handles and names
// wrap into the next row), numbers that gain digits, big counts.
AccountPanel randomPanel(std::mt19937& rng, int32_t number) {
  TestUser u;
  const bool plain = rng() % 4 != 0;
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
  AccountPanel p;
  setPanelFields(p, makeUser(u));
  p.userNumber = number;
  p.userCount = number + int32_t(rng() % 3) * int32_t(rng() % 1000);
  p.active = rng() % 5 != 0;
  const unsigned k = rng() % 10;
  p.dupeCount = k < 6 ? 0 : k < 9 ? int32_t(1 + rng() % 12) : int32_t(rng() % 2000000);
  return p;
}

// One account written straight away, as the straightforward lister does it:
// each count of the scan in turn.
void writeDirectly(Console& con, const AccountPanel& p) {
  for (PanelWrite w : {PanelWrite::Number, PanelWrite::Handle, PanelWrite::Name, PanelWrite::Phones,
                       PanelWrite::Password, PanelWrite::NoDupesYet, PanelWrite::Rule, PanelWrite::Status})
    applyPanelWrite(con, p, w);
  if (!p.active) return;
  applyPanelWrite(con, p, PanelWrite::Progress);
  AccountPanel counting = p;
  for (int32_t k = 1; k <= p.dupeCount && k <= 30; ++k) {
    counting.dupeCount = k;
    applyPanelWrite(con, counting, PanelWrite::DupesFound);
  }
  if (p.dupeCount > 30) applyPanelWrite(con, p, PanelWrite::DupesFound);
}

// The same account through the batch, with only the final count.
void writeBatched(Console& con, PanelBatch& batch, const AccountPanel& p) {
  nextPanel(con, batch) = p;
  for (PanelWrite w : {PanelWrite::Number, PanelWrite::Handle, PanelWrite::Name, PanelWrite::Phones,
                       PanelWrite::Password, PanelWrite::NoDupesYet, PanelWrite::Rule, PanelWrite::Status})
    queuePanelWrite(con, batch, w);
  if (!p.active) return;
  queuePanelWrite(con, batch, PanelWrite::Progress);
  if (p.dupeCount > 0) queuePanelWrite(con, batch, PanelWrite::DupesFound);
}

// A console with the lister's banner, as the walk finds it.
Console bannerConsole() {
  Console con = makeConsole(OutputMode::Plain, -1);
  showListerBanner(con);
  return con;
}

}  // namespace

// The batch holds most writes back, yet after every flush the model is the
// one that writing everything gives: cells, colours, cursor and colours in
// force.
TEST(PanelBatch, FlushedScreenEqualsWritingEverything) {
  std::mt19937 rng(1994);
  for (int trial = 0; trial < 60; ++trial) {
    Console direct = bannerConsole();
    Console batched = bannerConsole();
    PanelBatch batch;
    int32_t number = 1 + int32_t(rng() % 5) * int32_t(rng() % 100000);
    const int accounts = 1 + int(rng() % 700);
    for (int a = 0; a < accounts; ++a, number += 1 + int32_t(rng() % 3 == 0 ? rng() % 500 : 0)) {
      AccountPanel p = randomPanel(rng, number);
      writeDirectly(direct, p);
      writeBatched(batched, batch, p);
      if (rng() % 97 == 0) {
        flushPanels(batched, batch);
        expectSameScreen(direct, batched, "trial " + std::to_string(trial) + ", account " + std::to_string(a));
        if (HasFatalFailure()) return;
      }
    }
    flushPanels(batched, batch);
    expectSameScreen(direct, batched, "trial " + std::to_string(trial) + ", end");
    if (HasFatalFailure()) return;
  }
}

// Superseded writes are dropped: a run of plain accounts leaves few held.
TEST(PanelBatch, HoldsOnlyWritesThatMayShow) {
  Console con = bannerConsole();
  PanelBatch batch;
  for (int32_t n = 1; n <= 200; ++n) {
    AccountPanel p;
    setPanelFields(p, makeUser({"User" + std::to_string(n % 7), "Name", "555-" + std::to_string(n % 1000), "", "p"}));
    p.userNumber = n;
    p.userCount = 200;
    p.active = true;
    writeBatched(con, batch, p);
  }
  // One write a place: each covers the one before.
  for (const auto& h : batch.held) EXPECT_EQ(1u, h.size());
  EXPECT_EQ("", trimTrailing(rowBytes(con, 8)));  // nothing written yet
  flushPanels(con, batch);
  EXPECT_EQ(" \xf9 Scanning User #200", rowBytes(con, 8).substr(2, 21));
  EXPECT_EQ("Phone Numbers: 555-200 / ", rowBytes(con, 8).substr(31, 25));
}

}  // namespace twin
