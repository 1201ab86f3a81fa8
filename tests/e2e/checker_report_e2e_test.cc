// Whole checker runs on small boards: the report, the notices, the mail
// base, RESTRICT.CBV and the user file, compared byte for byte.
#include <gtest/gtest.h>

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

// One message header laid out as the host's mail reader expects it.
std::string mailHeader(const MailAddress& to, const MailAddress& from, const std::string& subject, int32_t textOffset,
                       int32_t textLength) {
  return storedHeader(to, from, subject, kPostedAt, "Tue Sept 6, 1994", textOffset, textLength);
}

// The mail base expected after local posts, in order.
struct MailBase {
  std::string dat;
  std::string bin;
  void post(const MailAddress& to, const std::string& subject, const std::string& text) {
    dat += mailHeader(to, kChecker, subject, int32_t(bin.size()) + 1, int32_t(text.size()));
    bin += text;
  }
};

const std::string kReport = "Duplicate User Account Report";
const std::string kNotice = "Duplicate User Account(s)";
const std::string kTwitNotice = "Duplicate User Account";

std::string rule(size_t n) { return std::string(n, '\xc4'); }

// The report's head for the checked account, before its notes.
std::vector<std::string> reportTitle(int n, const std::string& r) {
  return {coded("^C7") + r, coded("^CU   TwinWard v4.23 Report for User ^C0#^C1") + std::to_string(n) + "   ",
          coded("^C7") + r};
}

// The first lines of a block: empty line, title, rule.
std::vector<std::string> blockTitle(int n, const std::string& r) {
  return {"", coded("^C7\xaf^C9\xaf^C1\xaf ^CUPossible Dupe ^C2- ^CUUser ^C0#^C1") + std::to_string(n),
          coded("^C-") + r};
}

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const std::string kReason = coded(" ^C2\xf9 ^CU");

// A board whose account 7 has the same handle, in another case, as account 2.
struct HandleBoard : ::testing::Test {
  Board board;
  std::vector<UserRecord> users;
  explicit HandleBoard(const std::string& config = "") : board(makeBoard(config)) {
    users = {makeUser({"Sysop", "Sam Sysop", "555-000-0001", "555-000-0002", "SYSPW", 255}, 1),
             makeUser({"bob", "Robert Smith", "555-123-4567", "555-123-4568", "SECRET2", 10}, 2),
             makeUser({"Carol", "Carol King", "555-333-3333", "", "CAROLPW", 10}, 3),
             makeUser({"Dave", "Dave Jones", "", "", "DAVEPW", 10}, 4),
             makeUser({"Eve", "Eve Adams", "", "", "EVEPW", 10}, 5),
             makeUser({"Bob", "Gone Away", "", "", "HUNTER2", 0}, 6),  // inactive: never a match
             makeUser({"Bob", "Bobby Tables", "555-999-0000", "555-999-0001", "HUNTER2", 10}, 7)};
    writeUsers(board, users);
  }
  ~HandleBoard() override { removeBoard(board); }
  std::string work(const std::string& name) { return readFileBytes(board.workDir + "/" + name); }
  std::string userFile() { return readFileBytes(board.dataDir + "/USERFILE.DAT"); }
  std::string originalUsers() {
    std::string s;
    for (const auto& u : users) s.append(reinterpret_cast<const char*>(u.bytes.data()), u.bytes.size());
    return s;
  }
  void expectMail(const MailBase& m) {
    EXPECT_EQ(m.dat, readFileBytes(board.mailDir + "/EMAIL.DAT"));
    EXPECT_EQ(m.bin, readFileBytes(board.mailDir + "/EMAIL.BIN"));
  }
};

const std::string kRule39 = rule(39);

// The report of the example: user 7, a handle match with user 2, all four
// comparisons on, no thresholds.
const std::string kHandleReport = crlfLines(join({
    reportTitle(7, kRule39),
    {coded("^CUHandle^C2:      ^CBBob"), coded("^CUReal Name^C2:   ^CBBobby Tables"),
     coded("^CUVoice Phone^C2: ^CB555-999-0000"), coded("^CUData Phone^C2:  ^CB555-999-0001"),
     coded("^CUPassword^C2:    ^CB********"), coded("^C7") + kRule39},
    blockTitle(2, kRule39),
    {coded("^CUHandle^C2:      ^C6") + padded("bob", 40),
     coded("^CUReal Name^C2:   ^CB") + padded("Robert Smith", 40),
     coded("^CUVoice Phone^C2: ^CB555-123-4567"), coded("^CUData Phone^C2:  ^CB555-123-4568"),
     coded("^CUPassword^C2:    ^CB********"), coded("^C-") + kRule39, kReason + "Same Handle",
     coded("^C-") + kRule39},
}));

const std::string kHandleNotice = paragraph(kIntroText) + problemHeading(1) + paragraph(kHandleText) +
                                  kListHeading + crlfLines({listLine("bob", 2), "", kTagLine});

}  // namespace

TEST_F(HandleBoard, HandleOnlyMatchReportAndNotice) {
  RunResult r = runTwinward(board, {"7"});
  ASSERT_EQ(0, r.exitCode) << r.screen << r.errors;
  EXPECT_EQ(kHandleReport, work("S7.DUP"));
  EXPECT_EQ(kHandleNotice, work("7.DUP"));
  MailBase mail;
  mail.post(kSysop, kReport, kHandleReport);
  mail.post({"Bob", 7, "1701", 1}, kNotice, kHandleNotice);
  expectMail(mail);
  EXPECT_EQ(originalUsers(), userFile());
  EXPECT_FALSE(fileExists(board.dataDir + "/RESTRICT.CBV"));
  EXPECT_FALSE(fileExists(board.dataDir + "/SPOOL.NET"));

  std::string line = "  ";
  for (int i = 0; i < 76; ++i) line += "\u2500";
  EXPECT_EQ(line, screenRow(r.screen, 13));
  EXPECT_EQ("   \u2219 Emailing Sysop", screenRow(r.screen, 14));
  EXPECT_EQ("   \u2219 Emailing User", screenRow(r.screen, 15));
  EXPECT_EQ(line, screenRow(r.screen, 16));
  // The password is never written anywhere.
  for (const std::string& f : {work("S7.DUP"), work("7.DUP"), readFileBytes(board.mailDir + "/EMAIL.BIN")}) {
    EXPECT_EQ(std::string::npos, f.find("HUNTER2"));
    EXPECT_EQ(std::string::npos, f.find("SECRET2"));
  }
}

struct SysopMailOnlyBoard : HandleBoard {
  SysopMailOnlyBoard() : HandleBoard("SYSOPMAILONLY=YES\r\n") {}
};

TEST_F(SysopMailOnlyBoard, OnlyTheSysopIsMailed) {
  writeFileBytes(board.dataDir + "/TWINROLL.REP", "List #2@1701*1\r\n");  // YES leaves the list off
  RunResult r = runTwinward(board, {"7"});
  ASSERT_EQ(0, r.exitCode) << r.screen << r.errors;
  EXPECT_EQ(kHandleReport, work("S7.DUP"));
  EXPECT_FALSE(fileExists(board.workDir + "/7.DUP"));
  MailBase mail;
  mail.post(kSysop, kReport, kHandleReport);
  expectMail(mail);
  EXPECT_EQ("   \u2219 Emailing Sysop", screenRow(r.screen, 14));
  EXPECT_EQ("", screenRow(r.screen, 15));
  EXPECT_EQ("", screenRow(r.screen, 16));
}

struct MailingListBoard : HandleBoard {
  MailingListBoard() : HandleBoard("SYSOPMAILONLY=LIST\r\n") {}
};

TEST_F(MailingListBoard, EveryAddressLineGetsACopy) {
  writeFileBytes(board.dataDir + "/TWINROLL.REP",
                 "Sysop Two #1@1701*1\r\n\r\n  Mod #5 @1701*1\r\nRemote #3@42*1   \r\n");
  RunResult r = runTwinward(board, {"7"});
  ASSERT_EQ(0, r.exitCode) << r.screen << r.errors;
  MailBase mail;
  mail.post(kSysop, kReport, kHandleReport);
  mail.post({"Sysop Two ", 1, "1701", 1}, kReport, kHandleReport);
  mail.post({"  Mod ", 5, "1701", 1}, kReport, kHandleReport);
  expectMail(mail);
  EXPECT_EQ(mailHeader({"Remote ", 3, "42", 1}, kChecker, kReport, 582, int32_t(kHandleReport.size())) +
                kHandleReport,
            readFileBytes(board.dataDir + "/SPOOL.NET"));
  EXPECT_FALSE(fileExists(board.workDir + "/7.DUP"));
  EXPECT_EQ("   \u2219 Emailing Sysop (Using Mailing List)", screenRow(r.screen, 14));
}

struct MessageFileBoard : HandleBoard {};

TEST_F(MessageFileBoard, SysopTextsWithSemicolonAndBlankLines) {
  writeFileBytes(board.textDir + "/DUPENTRO.MSG", " Hello.\r\n;\r\n\r\n   \r\nWe found a problem.  \r\n");
  writeFileBytes(board.textDir + "/DUPEHNDL.MSG", "Same handle.\n");
  writeFileBytes(board.textDir + "/TWINWARD.TAG", "\r\n  -- The SysOp\r\n");
  RunResult r = runTwinward(board, {"7"});
  ASSERT_EQ(0, r.exitCode) << r.screen << r.errors;
  std::string notice = crlfLines({" Hello.", "", "We found a problem.  ", ""}) + problemHeading(1) +
                       crlfLines({"Same handle.", ""}) + kListHeading +
                       crlfLines({listLine("bob", 2), "", "", "  -- The SysOp"});
  EXPECT_EQ(notice, work("7.DUP"));
  MailBase mail;
  mail.post(kSysop, kReport, kHandleReport);
  mail.post({"Bob", 7, "1701", 1}, kNotice, notice);
  expectMail(mail);
}

struct PhonesOffBoard : HandleBoard {
  PhonesOffBoard() : HandleBoard("PHONE=NO\r\n") {
    // Account 3 shares the phone, account 4 the real name.
    setField(users[2].bytes, userField::VoicePhone, "555-999-0000");
    setField(users[3].bytes, userField::RealName, "BOBBY TABLES");
    setField(users[6].bytes, userField::Handle, "Robert");
    writeUsers(board, users);
  }
};

TEST_F(PhonesOffBoard, NoPhoneLinesAndNoPhoneProblem) {
  RunResult r = runTwinward(board, {"7"});
  ASSERT_EQ(0, r.exitCode) << r.screen << r.errors;
  std::string report = crlfLines(join({
      reportTitle(7, kRule39),
      {coded("^CUHandle^C2:      ^CBRobert"), coded("^CUReal Name^C2:   ^CBBobby Tables"),
       coded("^CUPassword^C2:    ^CB********"), coded("^C7") + kRule39},
      blockTitle(4, kRule39),
      {coded("^CUHandle^C2:      ^CB") + padded("Dave", 40),
       coded("^CUReal Name^C2:   ^C6") + padded("BOBBY TABLES", 40), coded("^CUPassword^C2:    ^CB********"),
       coded("^C-") + kRule39, kReason + "Same Real Name", coded("^C-") + kRule39},
  }));
  EXPECT_EQ(report, work("S7.DUP"));
  std::string notice = paragraph(kIntroText) + problemHeading(1) + paragraph(kNameText) + kListHeading +
                       crlfLines({listLine("Dave", 4), "", kTagLine});
  EXPECT_EQ(notice, work("7.DUP"));
  MailBase mail;
  mail.post(kSysop, kReport, report);
  mail.post({"Robert", 7, "1701", 1}, kNotice, notice);
  expectMail(mail);
}

// Account 3 shares only the password (in another case) with account 2.
struct PasswordBoard : ::testing::Test {
  Board board;
  std::vector<UserRecord> users;
  explicit PasswordBoard(const std::string& config = "") : board(makeBoard(config)) {
    users = {makeUser({"Sysop", "Sam Sysop", "555-000-0001", "", "SYSPW", 255}, 1),
             makeUser({"Mallory", "Mal Lory", "555-222-2222", "", "hunter2", 10}, 2),
             makeUser({"Pat", "Pat Smith", "555-333-3333", "555-333-3334", "HUNTER2", 10}, 3)};
    writeUsers(board, users);
  }
  ~PasswordBoard() override { removeBoard(board); }
  std::string work(const std::string& name) { return readFileBytes(board.workDir + "/" + name); }
  std::vector<std::string> report(const std::vector<std::string>& notes) {
    return join({reportTitle(3, kRule39),
                 {coded("^CUHandle^C2:      ^CBPat"), coded("^CUReal Name^C2:   ^CBPat Smith"),
                  coded("^CUVoice Phone^C2: ^CB555-333-3333"), coded("^CUData Phone^C2:  ^CB555-333-3334"),
                  coded("^CUPassword^C2:    ^CB********")},
                 notes,
                 {coded("^C7") + kRule39},
                 blockTitle(2, kRule39),
                 {coded("^CUHandle^C2:      ^CB") + padded("Mallory", 40),
                  coded("^CUReal Name^C2:   ^CB") + padded("Mal Lory", 40),
                  coded("^CUVoice Phone^C2: ^CB555-222-2222"),
                  coded("^CUData Phone^C2:  ^CB") + padded("", 12), coded("^CUPassword^C2:    ^C6********"),
                  coded("^C-") + kRule39, kReason + "Suspicious Password Match", coded("^C-") + kRule39}});
  }
};

TEST_F(PasswordBoard, PasswordOnlyMatchBringsNoNotice) {
  RunResult r = runTwinward(board, {"3"});
  ASSERT_EQ(0, r.exitCode) << r.screen << r.errors;
  std::string expected = crlfLines(report({}));
  EXPECT_EQ(expected, work("S3.DUP"));
  EXPECT_FALSE(fileExists(board.workDir + "/3.DUP"));
  MailBase mail;
  mail.post(kSysop, kReport, expected);
  EXPECT_EQ(mail.dat, readFileBytes(board.mailDir + "/EMAIL.DAT"));
  EXPECT_EQ(mail.bin, readFileBytes(board.mailDir + "/EMAIL.BIN"));
  EXPECT_EQ("", screenRow(r.screen, 15));
}

struct TwitPasswordBoard : PasswordBoard {
  TwitPasswordBoard() : PasswordBoard("TWITPASSWORDS=1\r\nSETTWITSL=1\r\nSETTWITCREDITS=$10\r\n") {}
};

TEST_F(TwitPasswordBoard, PasswordMatchTwitsAndExplainsTheReducedAccess) {
  RunResult r = runTwinward(board, {"3"});
  ASSERT_EQ(0, r.exitCode) << r.screen << r.errors;
  std::string expected = crlfLines(report({coded("^C7") + kRule39, coded(" ^C2* ^CUUser Twitted")}));
  EXPECT_EQ(expected, work("S3.DUP"));
  std::string notice =
      paragraph(kIntroText) + kListHeading + crlfLines({""}) + paragraph(kTwitText) + crlfLines({kTagLine});
  EXPECT_EQ(notice, work("3.DUP"));
  MailBase mail;
  mail.post(kSysop, kReport, expected);
  mail.post({"Pat", 3, "1701", 1}, kNotice, notice);
  EXPECT_EQ(mail.dat, readFileBytes(board.mailDir + "/EMAIL.DAT"));
  EXPECT_EQ(mail.bin, readFileBytes(board.mailDir + "/EMAIL.BIN"));
  std::vector<UserRecord> want = users;
  setInt16(want[2].bytes, userField::SecurityLevel, 1);
  setInt32(want[2].bytes, userField::Credits, 16);
  std::vector<UserRecord> got = readUsers(board);
  ASSERT_EQ(3u, got.size());
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(want[i].bytes, got[i].bytes) << "user " << i + 1;
}

namespace {

const char kTwitConfig[] =
    "TWITPHONE=1\r\nTWITEXEMPTSL=50\r\nRESTRICT=1\r\nSETTWITSL=5\r\nSETTWITCREDITS=0\r\n"
    "SETEXTRA1=Dupe\r\nSETTWITFLAGON=t\r\n";

// Account 5 is checked: 2 shares its voice phone, 3 (exempt) its data
// phone, 4 its handle only; 6 shares the phone but is inactive.
struct TwitBoard : ::testing::Test {
  Board board;
  std::vector<UserRecord> users;
  TwitBoard(const std::string& extra, int16_t checkedLevel)
      : board(makeBoard(std::string(kTwitConfig) + extra)) {
    users = {makeUser({"Sysop", "Sam Sysop", "", "", "SYSPW", 255}, 1),
             makeUser({"Old", "Old Caller", "555-777-0000", "", "OLDPW", 5}, 2),
             makeUser({"Boss", "Big Boss", "", "555-777-0001", "BOSSPW", 60}, 3),
             makeUser({"new", "Someone", "", "", "X", 10}, 4),
             makeUser({"New", "New Caller", "555-777-0000", "555-777-0001", "NEWPW", checkedLevel}, 5),
             makeUser({"Gone", "Gone", "555-777-0000", "", "G", 0}, 6)};
    writeUsers(board, users);
  }
  ~TwitBoard() override { removeBoard(board); }
  std::string work(const std::string& name) { return readFileBytes(board.workDir + "/" + name); }
  static UserRecord twitted(UserRecord r) {
    setInt16(r.bytes, userField::SecurityLevel, 5);
    setInt32(r.bytes, userField::Credits, 0);
    setField(r.bytes, userField::Extra(1), "Dupe");
    setField(r.bytes, userField::Flag('T'), "T");
    return r;
  }
  void expectUsers(const std::vector<UserRecord>& want) {
    std::vector<UserRecord> got = readUsers(board);
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(want[i].bytes, got[i].bytes) << "user " << i + 1;
  }
  // Head of S5.DUP up to its notes.
  std::vector<std::string> head() {
    return join({reportTitle(5, kRule39),
                 {coded("^CUHandle^C2:      ^CBNew"), coded("^CUReal Name^C2:   ^CBNew Caller"),
                  coded("^CUVoice Phone^C2: ^CB555-777-0000"), coded("^CUData Phone^C2:  ^CB555-777-0001"),
                  coded("^CUPassword^C2:    ^CB********")}});
  }
  // The three blocks; note2 and note3 are the twit lines of accounts 2 and 3.
  std::vector<std::string> blocks(const std::vector<std::string>& note2,
                                  const std::vector<std::string>& note3) {
    const std::string r = coded("^C-") + kRule39;
    return join(
        {blockTitle(2, kRule39),
         {coded("^CUHandle^C2:      ^CB") + padded("Old", 40),
          coded("^CUReal Name^C2:   ^CB") + padded("Old Caller", 40),
          coded("^CUVoice Phone^C2: ^C6555-777-0000"), coded("^CUData Phone^C2:  ^C6") + padded("", 12),
          coded("^CUPassword^C2:    ^CB********"), r, kReason + "Same Phone Number(s)"},
         note2,
         {r},
         blockTitle(3, kRule39),
         {coded("^CUHandle^C2:      ^CB") + padded("Boss", 40),
          coded("^CUReal Name^C2:   ^CB") + padded("Big Boss", 40),
          coded("^CUVoice Phone^C2: ^C6") + padded("", 12), coded("^CUData Phone^C2:  ^C6555-777-0001"),
          coded("^CUPassword^C2:    ^CB********"), r, kReason + "Same Phone Number(s)"},
         note3,
         {r},
         blockTitle(4, kRule39),
         {coded("^CUHandle^C2:      ^C6") + padded("new", 40),
          coded("^CUReal Name^C2:   ^CB") + padded("Someone", 40),
          coded("^CUVoice Phone^C2: ^CB") + padded("", 12), coded("^CUData Phone^C2:  ^CB") + padded("", 12),
          coded("^CUPassword^C2:    ^CB********"), r, kReason + "Same Handle", r}});
  }
  static std::string userNotice() {
    return paragraph(kIntroText) + problemHeading(1) + paragraph(kHandleText) + problemHeading(2) +
           paragraph(kPhoneText) + kListHeading +
           crlfLines({listLine("Old", 2), listLine("Boss", 3), listLine("new", 4), ""}) +
           paragraph(kTwitText) + crlfLines({kTagLine});
  }
};

const std::string kRestrictNote = coded(" ^C2* ^CUPhone Numbers added to RESTRICT.CBV");
const std::string kTwittedNote = coded(" ^C2* ^CUUser Twitted");

struct TwitAllBoard : TwitBoard {
  TwitAllBoard() : TwitBoard("TWITALL=YES\r\n", 10) {}
};

}  // namespace

TEST_F(TwitAllBoard, TwitsTheCheckedAndTheTwitBoundBelowTheExemptLevel) {
  RunResult r = runTwinward(board, {"5"});
  ASSERT_EQ(0, r.exitCode) << r.screen << r.errors;
  std::string report =
      crlfLines(join({head(),
                      {coded("^C7") + kRule39, kRestrictNote, kTwittedNote, coded("^C7") + kRule39},
                      blocks({kReason + "User Twitted"}, {kReason + "User Exempted from Twitting"})}));
  EXPECT_EQ(report, work("S5.DUP"));
  EXPECT_EQ(kAllTwitNotice, work("5.DUP"));  // the last notice of the run
  MailBase mail;
  mail.post(kSysop, kReport, report);
  mail.post({"New", 5, "1701", 1}, kNotice, userNotice());
  mail.post({"Old", 2, "1701", 1}, kTwitNotice, kAllTwitNotice);
  EXPECT_EQ(mail.dat, readFileBytes(board.mailDir + "/EMAIL.DAT"));
  EXPECT_EQ(mail.bin, readFileBytes(board.mailDir + "/EMAIL.BIN"));
  EXPECT_EQ("555-777-0000\r\n555-777-0001\r\n", readFileBytes(board.dataDir + "/RESTRICT.CBV"));
  std::vector<UserRecord> want = users;
  want[1] = twitted(users[1]);
  want[4] = twitted(users[4]);
  expectUsers(want);
  EXPECT_NE(std::string::npos, screenRow(r.screen, 14).find("\u2219 Updating RESTRICT.CBV"));
  EXPECT_NE(std::string::npos, screenRow(r.screen, 15).find("\u2219 Twitting User(s)"));
}

namespace {
struct TwitCheckedOnlyBoard : TwitBoard {
  TwitCheckedOnlyBoard() : TwitBoard("", 10) {}
};
struct ExemptCheckedBoard : TwitBoard {
  ExemptCheckedBoard() : TwitBoard("TWITALL=YES\r\n", 50) {}
};
}  // namespace

TEST_F(TwitCheckedOnlyBoard, WithoutTwitAllOnlyTheCheckedAccountChanges) {
  RunResult r = runTwinward(board, {"5"});
  ASSERT_EQ(0, r.exitCode) << r.screen << r.errors;
  std::string report =
      crlfLines(join({head(),
                      {coded("^C7") + kRule39, kRestrictNote, kTwittedNote, coded("^C7") + kRule39},
                      blocks({}, {})}));
  EXPECT_EQ(report, work("S5.DUP"));
  EXPECT_EQ(userNotice(), work("5.DUP"));
  MailBase mail;
  mail.post(kSysop, kReport, report);
  mail.post({"New", 5, "1701", 1}, kNotice, userNotice());
  EXPECT_EQ(mail.dat, readFileBytes(board.mailDir + "/EMAIL.DAT"));
  EXPECT_EQ(mail.bin, readFileBytes(board.mailDir + "/EMAIL.BIN"));
  std::vector<UserRecord> want = users;
  want[4] = twitted(users[4]);
  expectUsers(want);
}

TEST_F(ExemptCheckedBoard, ExemptCheckedAccountIsKeptWhileOthersAreTwitted) {
  RunResult r = runTwinward(board, {"5"});
  ASSERT_EQ(0, r.exitCode) << r.screen << r.errors;
  std::string report =
      crlfLines(join({head(),
                      {coded("^C7") + kRule39, kRestrictNote, coded("^C7") + kRule39},
                      blocks({kReason + "User Twitted"}, {kReason + "User Exempted from Twitting"})}));
  EXPECT_EQ(report, work("S5.DUP"));
  // The notice still explains the reduced access: it follows the trigger.
  MailBase mail;
  mail.post(kSysop, kReport, report);
  mail.post({"New", 5, "1701", 1}, kNotice, userNotice());
  mail.post({"Old", 2, "1701", 1}, kTwitNotice, kAllTwitNotice);
  EXPECT_EQ(mail.dat, readFileBytes(board.mailDir + "/EMAIL.DAT"));
  EXPECT_EQ(mail.bin, readFileBytes(board.mailDir + "/EMAIL.BIN"));
  std::vector<UserRecord> want = users;
  want[1] = twitted(users[1]);
  expectUsers(want);
}

}  // namespace twin::test
