// Whole checker runs on small boards, one for each way a run ends: the
// report, the notices, the mail base, RESTRICT.CBV and the user file,
// compared byte for byte.  The cases of each step (which lines the report
// shows, what a notice explains, who is twitted) are the checker's unit
// tests.
#include <gtest/gtest.h>

#include <map>

#include "checker/notice_texts.h"
#include "checker/report_fixture.h"
#include "host/record_fields.h"
#include "support/board.h"
#include "support/mail_headers.h"

namespace twin::test {

namespace {

// PostedAt of every message under the tests' clock, 1994-09-06 19:00:00.00:
// 9014 days of the host's calendar and 68400 seconds, less 1454900.
constexpr int32_t kPostedAt = 9014 * 86400 + 68400 - 1454900;

const MailAddress kSysop{"SysOp ", 1, "1701", 1};
const MailAddress kChecker{"TwinWard v4.23", 1, "1701", 1};

const std::string kReport = "Duplicate User Account Report";
const std::string kNotice = "Duplicate User Account(s)";
const std::string kTwitNotice = "Duplicate User Account";

// One message as the checker posts it.
struct Post {
  MailAddress to;
  std::string subject;
  std::string text;
};

// The posts as a mail file holds them: for EMAIL.DAT the headers alone,
// their texts appended to *texts (EMAIL.BIN, counted from 1); for SPOOL.NET
// each header followed by its text, the offset of the first text given.
std::string headersOf(const std::vector<Post>& posts, int32_t firstOffset, bool spooled, std::string* texts) {
  std::string out;
  int32_t offset = firstOffset;
  for (const Post& p : posts) {
    std::string h = storedHeader(p.to, kChecker, p.subject, kPostedAt, "Tue Sept 6, 1994", offset,
                                 int32_t(p.text.size()));
    if (spooled) {
      out += h + p.text;
      offset += int32_t(kMailHeaderSize + p.text.size());
    } else {
      out += h;
      *texts += p.text;
      offset += int32_t(p.text.size());
    }
  }
  return out;
}

std::string rule(size_t n) { return std::string(n, '\xc4'); }
const std::string kRule39 = rule(39);
const std::string kReason = coded(" ^C2\xf9 ^CU");

// The report's head for the checked account, before its notes.
std::vector<std::string> reportTitle(int n) {
  return {coded("^C7") + kRule39, coded("^CU   TwinWard v4.23 Report for User ^C0#^C1") + std::to_string(n) + "   ",
          coded("^C7") + kRule39};
}

// The first lines of a block: empty line, title, rule.
std::vector<std::string> blockTitle(int n) {
  return {"", coded("^C7\xaf^C9\xaf^C1\xaf ^CUPossible Dupe ^C2- ^CUUser ^C0#^C1") + std::to_string(n),
          coded("^C-") + kRule39};
}

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Account 7 has the same handle, in another case, as account 2; account 6
// too, but it is inactive and never a match.
const std::vector<TestUser> kHandleUsers = {
    {"Sysop", "Sam Sysop", "555-000-0001", "555-000-0002", "SYSPW", 255},
    {"bob", "Robert Smith", "555-123-4567", "555-123-4568", "SECRET2", 10},
    {"Carol", "Carol King", "555-333-3333", "", "CAROLPW", 10},
    {"Dave", "Dave Jones", "", "", "DAVEPW", 10},
    {"Eve", "Eve Adams", "", "", "EVEPW", 10},
    {"Bob", "Gone Away", "", "", "HUNTER2", 0},
    {"Bob", "Bobby Tables", "555-999-0000", "555-999-0001", "HUNTER2", 10}};

// The report on account 7: a handle match with account 2, all four
// comparisons on, no thresholds.
const std::string kHandleReport = crlfLines(join({
    reportTitle(7),
    {coded("^CUHandle^C2:      ^CBBob"), coded("^CUReal Name^C2:   ^CBBobby Tables"),
     coded("^CUVoice Phone^C2: ^CB555-999-0000"), coded("^CUData Phone^C2:  ^CB555-999-0001"),
     coded("^CUPassword^C2:    ^CB********"), coded("^C7") + kRule39},
    blockTitle(2),
    {coded("^CUHandle^C2:      ^C6") + padded("bob", 40),
     coded("^CUReal Name^C2:   ^CB") + padded("Robert Smith", 40),
     coded("^CUVoice Phone^C2: ^CB555-123-4567"), coded("^CUData Phone^C2:  ^CB555-123-4568"),
     coded("^CUPassword^C2:    ^CB********"), coded("^C-") + kRule39, kReason + "Same Handle",
     coded("^C-") + kRule39},
}));

const std::string kHandleNotice = paragraph(kIntroText) + problemHeading(1) + paragraph(kHandleText) +
                                  kListHeading + crlfLines({listLine("bob", 2), "", kTagLine});

// Twitting on phone matches, with the exempt level, RESTRICT= and every
// kind of SET... line.
const char kTwitConfig[] =
    "TWITPHONE=1\r\nTWITEXEMPTSL=50\r\nRESTRICT=1\r\nSETTWITSL=5\r\nSETTWITCREDITS=0\r\n"
    "SETEXTRA1=Dupe\r\nSETTWITFLAGON=t\r\nTWITALL=YES\r\n";

// Account 5 is checked: 2 shares its voice phone, 3 (exempt) its data
// phone, 4 its handle only; 6 shares the phone but is inactive.
const std::vector<TestUser> kTwitUsers = {{"Sysop", "Sam Sysop", "", "", "SYSPW", 255},
                                          {"Old", "Old Caller", "555-777-0000", "", "OLDPW", 5},
                                          {"Boss", "Big Boss", "", "555-777-0001", "BOSSPW", 60},
                                          {"new", "Someone", "", "", "SOMEPW", 10},
                                          {"New", "New Caller", "555-777-0000", "555-777-0001", "NEWPW", 10},
                                          {"Gone", "Gone", "555-777-0000", "", "GONEPW", 0}};

// The report on account 5 under kTwitConfig.
std::string twitReport() {
  const std::string r = coded("^C-") + kRule39;
  return crlfLines(join(
      {reportTitle(5),
       {coded("^CUHandle^C2:      ^CBNew"), coded("^CUReal Name^C2:   ^CBNew Caller"),
        coded("^CUVoice Phone^C2: ^CB555-777-0000"), coded("^CUData Phone^C2:  ^CB555-777-0001"),
        coded("^CUPassword^C2:    ^CB********"), coded("^C7") + kRule39,
        coded(" ^C2* ^CUPhone Numbers added to RESTRICT.CBV"), coded(" ^C2* ^CUUser Twitted"),
        coded("^C7") + kRule39},
       blockTitle(2),
       {coded("^CUHandle^C2:      ^CB") + padded("Old", 40), coded("^CUReal Name^C2:   ^CB") + padded("Old Caller", 40),
        coded("^CUVoice Phone^C2: ^C6555-777-0000"), coded("^CUData Phone^C2:  ^C6") + padded("", 12),
        coded("^CUPassword^C2:    ^CB********"), r, kReason + "Same Phone Number(s)", kReason + "User Twitted", r},
       blockTitle(3),
       {coded("^CUHandle^C2:      ^CB") + padded("Boss", 40), coded("^CUReal Name^C2:   ^CB") + padded("Big Boss", 40),
        coded("^CUVoice Phone^C2: ^C6") + padded("", 12), coded("^CUData Phone^C2:  ^C6555-777-0001"),
        coded("^CUPassword^C2:    ^CB********"), r, kReason + "Same Phone Number(s)",
        kReason + "User Exempted from Twitting", r},
       blockTitle(4),
       {coded("^CUHandle^C2:      ^C6") + padded("new", 40), coded("^CUReal Name^C2:   ^CB") + padded("Someone", 40),
        coded("^CUVoice Phone^C2: ^CB") + padded("", 12), coded("^CUData Phone^C2:  ^CB") + padded("", 12),
        coded("^CUPassword^C2:    ^CB********"), r, kReason + "Same Handle", r}}));
}

std::string twitUserNotice() {
  return paragraph(kIntroText) + problemHeading(1) + paragraph(kHandleText) + problemHeading(2) +
         paragraph(kPhoneText) + kListHeading +
         crlfLines({listLine("Old", 2), listLine("Boss", 3), listLine("new", 4), ""}) + paragraph(kTwitText) +
         crlfLines({kTagLine});
}

// The record as kTwitConfig's SET... lines leave it.
UserRecord twitted(UserRecord r) {
  setInt16(r.bytes, userField::SecurityLevel, 5);
  setInt32(r.bytes, userField::Credits, 0);
  setField(r.bytes, userField::Extra(1), "Dupe");
  setField(r.bytes, userField::Flag('T'), "T");
  return r;
}

const std::string kScreenRule = "  " + [] {
  std::string s;
  for (int i = 0; i < 76; ++i) s += "\u2500";
  return s;
}();

// One board, one run, and every file the run leaves as it must be.
struct WholeRun {
  const char* name;
  std::string config = {};
  std::vector<TestUser> users;  // account n is users[n - 1]
  int32_t checked;
  std::string mailingList = {};  // DATA/TWINROLL.REP; empty: none
  std::string report;            // S<n>.DUP
  std::string notice = {};       // <n>.DUP as the run leaves it; empty: none
  std::vector<Post> local;       // EMAIL.DAT and EMAIL.BIN, in order
  std::vector<Post> spooled = {};      // SPOOL.NET; none: no file
  std::string restricted = {};         // RESTRICT.CBV; empty: none
  std::vector<int32_t> twitted = {};   // the accounts kTwitConfig changes
  std::map<int, std::string> rows = {};  // screen rows as they must read
};

void PrintTo(const WholeRun& w, std::ostream* os) { *os << w.name; }

const WholeRun kRuns[] = {
    {.name = "a handle match: the report to the sysop, the notice to the caller",
     .users = kHandleUsers,
     .checked = 7,
     .report = kHandleReport,
     .notice = kHandleNotice,
     .local = {{kSysop, kReport, kHandleReport}, {{"Bob", 7, "1701", 1}, kNotice, kHandleNotice}},
     .rows = {{13, kScreenRule},
              {14, "   \u2219 Emailing Sysop"},
              {15, "   \u2219 Emailing User"},
              {16, kScreenRule}}},
    {.name = "the sysop's mailing list: a copy to every address, the remote one spooled, no notice",
     .config = "SYSOPMAILONLY=LIST\r\n",
     .users = kHandleUsers,
     .checked = 7,
     .mailingList = "Sysop Two #1@1701*1\r\n\r\n  Mod #5 @1701*1\r\nRemote #3@42*1   \r\n",
     .report = kHandleReport,
     .local = {{kSysop, kReport, kHandleReport},
               {{"Sysop Two ", 1, "1701", 1}, kReport, kHandleReport},
               {{"  Mod ", 5, "1701", 1}, kReport, kHandleReport}},
     .spooled = {{{"Remote ", 3, "42", 1}, kReport, kHandleReport}},
     .rows = {{13, kScreenRule}, {14, "   \u2219 Emailing Sysop (Using Mailing List)"}, {15, ""}, {16, ""}}},
    {.name = "twitting with TWITALL and RESTRICT=: phones restricted, the checked account and its "
             "twit-bound duplicates twitted and told",
     .config = kTwitConfig,
     .users = kTwitUsers,
     .checked = 5,
     .report = twitReport(),
     .notice = kAllTwitNotice,  // the last notice of the run
     .local = {{kSysop, kReport, twitReport()},
               {{"New", 5, "1701", 1}, kNotice, twitUserNotice()},
               {{"Old", 2, "1701", 1}, kTwitNotice, kAllTwitNotice}},
     .restricted = "555-777-0000\r\n555-777-0001\r\n",
     .twitted = {2, 5},
     .rows = {{13, kScreenRule},
              // The later steps' column starts at column 42.
              {14, "   \u2219 Emailing Sysop" + std::string(22, ' ') + "\u2219 Updating RESTRICT.CBV"},
              {15, "   \u2219 Emailing User" + std::string(23, ' ') + "\u2219 Twitting User(s)"},
              {16, kScreenRule}}},
};

class CheckerReport : public ::testing::TestWithParam<WholeRun> {};

TEST_P(CheckerReport, EveryFileAsTheRunMustLeaveIt) {
  const WholeRun& w = GetParam();
  Board board = makeBoard(w.config);
  std::vector<UserRecord> users;
  for (size_t i = 0; i < w.users.size(); ++i) users.push_back(makeUser(w.users[i], int(i) + 1));
  writeUsers(board, users);
  if (!w.mailingList.empty()) writeFileBytes(board.dataDir + "/TWINROLL.REP", w.mailingList);

  RunResult r = runTwinward(board, {std::to_string(w.checked)});
  ASSERT_EQ(0, r.exitCode) << r.screen << r.errors;
  const std::string number = std::to_string(w.checked);
  EXPECT_EQ(w.report, readFileBytes(board.workDir + "/S" + number + ".DUP"));
  const std::string notice = board.workDir + "/" + number + ".DUP";
  if (w.notice.empty()) EXPECT_FALSE(fileExists(notice));
  else EXPECT_EQ(w.notice, readFileBytes(notice));

  std::string bin;
  EXPECT_EQ(headersOf(w.local, 1, false, &bin), readFileBytes(board.mailDir + "/EMAIL.DAT"));
  EXPECT_EQ(bin, readFileBytes(board.mailDir + "/EMAIL.BIN"));
  const std::string spool = board.dataDir + "/SPOOL.NET";
  if (w.spooled.empty()) EXPECT_FALSE(fileExists(spool));
  else EXPECT_EQ(headersOf(w.spooled, kMailHeaderSize, true, nullptr), readFileBytes(spool));

  const std::string restricted = board.dataDir + "/RESTRICT.CBV";
  if (w.restricted.empty()) EXPECT_FALSE(fileExists(restricted));
  else EXPECT_EQ(w.restricted, readFileBytes(restricted));

  std::vector<UserRecord> want = users;
  for (int32_t n : w.twitted) want[size_t(n - 1)] = twitted(users[size_t(n - 1)]);
  std::vector<UserRecord> got = readUsers(board);
  ASSERT_EQ(want.size(), got.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(want[i].bytes, got[i].bytes) << "user " << i + 1;

  for (const auto& [row, text] : w.rows) EXPECT_EQ(text, screenRow(r.screen, row)) << "row " << row;

  // No password is written anywhere.
  for (const std::string& written : {readFileBytes(board.workDir + "/S" + number + ".DUP"),
                                     w.notice.empty() ? "" : readFileBytes(notice), bin,
                                     w.spooled.empty() ? "" : readFileBytes(spool)}) {
    for (const TestUser& u : w.users) EXPECT_EQ(std::string::npos, written.find(u.password)) << u.password;
  }
  removeBoard(board);
}

INSTANTIATE_TEST_SUITE_P(WholeRuns, CheckerReport, ::testing::ValuesIn(kRuns));

}  // namespace

}  // namespace twin::test
