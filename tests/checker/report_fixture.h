// A checker run filled by hand on a small board, for the tests of the
// report, the notice and twitting; and a reader of the mail they post.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "checker/checker_run.h"
#include "host/mail_base.h"
#include "kit/fatal_display.h"
#include "support/board.h"
#include "support/board_fixture.h"
#include "support/console_rows.h"

namespace twin::test {

// One posted message as the host reads it back.
struct PostedMail {
  int32_t fromUser = 0;
  int32_t toUser = 0;
  std::string fromName;  // whole fields, padding included
  std::string toName;
  std::string fromNode;
  std::string toNode;
  int16_t fromNet = 0;
  int16_t toNet = 0;
  std::string subject;
  int32_t textOffset = 0;
  int32_t textLength = 0;
  std::string text;  // the text bytes the header points at
};

inline PostedMail decodeHeader(const std::string& bytes, size_t at) {
  MailHeaderBytes h{};
  std::copy_n(bytes.data() + at, h.size(), h.begin());
  PostedMail m;
  m.fromUser = getInt32(h, mailField::FromUser);
  m.toUser = getInt32(h, mailField::ToUser);
  m.fromName = std::string(wholeField(h, mailField::FromName));
  m.toName = std::string(wholeField(h, mailField::ToName));
  m.fromNode = std::string(wholeField(h, mailField::FromNode));
  m.toNode = std::string(wholeField(h, mailField::ToNode));
  m.fromNet = getInt16(h, mailField::FromNet);
  m.toNet = getInt16(h, mailField::ToNet);
  m.subject = fieldValue(h, mailField::Subject);
  m.textOffset = getInt32(h, mailField::TextOffset);
  m.textLength = getInt32(h, mailField::TextLength);
  return m;
}

// The messages of MAIL/EMAIL.DAT with their text from EMAIL.BIN.
inline std::vector<PostedMail> localMail(const Board& b) {
  std::string dat = readFileBytes(b.mailDir + "/EMAIL.DAT");
  std::string bin = readFileBytes(b.mailDir + "/EMAIL.BIN");
  std::vector<PostedMail> out;
  for (size_t at = 0; at + kMailHeaderSize <= dat.size(); at += kMailHeaderSize) {
    PostedMail m = decodeHeader(dat, at);
    if (m.textOffset >= 1) m.text = bin.substr(size_t(m.textOffset - 1), size_t(m.textLength));
    out.push_back(m);
  }
  return out;
}

// The messages of DATA/SPOOL.NET, each header followed by its text.
inline std::vector<PostedMail> spooledMail(const Board& b) {
  std::string spool = fileExists(b.dataDir + "/SPOOL.NET") ? readFileBytes(b.dataDir + "/SPOOL.NET") : "";
  std::vector<PostedMail> out;
  size_t at = 0;
  while (at + kMailHeaderSize <= spool.size()) {
    PostedMail m = decodeHeader(spool, at);
    m.text = spool.substr(at + kMailHeaderSize, size_t(m.textLength));
    at += kMailHeaderSize + size_t(m.textLength);
    out.push_back(m);
  }
  return out;
}

// A text padded with spaces to a field's width.
inline std::string padded(const std::string& s, size_t width) {
  return s.size() >= width ? s.substr(0, width) : s + std::string(width - s.size(), ' ');
}

// A text joined from lines, each ended by CR LF.
inline std::string crlfLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

// A board with users, the current directory in it, and a CheckerRun for
// user `checked` with an empty match list.
struct RunOnBoard : InsideBoard {
  CheckerRun run{.sys = sys,
                 .startDate = LocalTime{1994, 9, 6, 2, 19, 0, 0, 0},
                 .network = NetworkInfo{.NetNumber = 1, .NetType = 1, .HomeNode = "1701", .PrimaryNode = "1701"}};
  std::vector<UserRecord> users;

  RunOnBoard() { run.paths = paths; }

  // Writes the user file (user n is list[n - 1]) and loads user `checked`.
  void setUsers(const std::vector<TestUser>& list, int32_t checked) {
    users.clear();
    for (size_t i = 0; i < list.size(); ++i) users.push_back(makeUser(list[i], int(i) + 1));
    writeUsers(board, users);
    run.userNumber = checked;
    run.loaded = users[size_t(checked - 1)];
  }

  // Adds a match for user n as the scan would: its handle, its reasons and
  // the counters.
  void addMatch(int32_t n, Reasons why) {
    DupeMatch e;
    e.userNumber = n;
    std::copy_n(users[size_t(n - 1)].bytes.begin(), 40, e.handle.begin());
    e.reasons = maskOf(why);
    run.matches.push_back(e);
    run.counters.sameHandle += why.handle;
    run.counters.sameName += why.name;
    run.counters.samePhone += why.phone;
    run.counters.samePassword += why.password;
  }

  std::string row(int r) { return trimTrailing(rowBytes(sys.con, r)); }
  std::string workFile(const std::string& name) { return readFileBytes(board.workDir + "/" + name); }
};

struct CheckerRunFixture : ::testing::Test, RunOnBoard {};

}  // namespace twin::test
