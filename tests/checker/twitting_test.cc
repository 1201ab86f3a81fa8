/*
 * Checks which accounts twitAccounts changes, what it writes into their records and whom it
 * notifies. The SET keys are parsed into actions, the fixture puts these in the configuration, and
 * twitAccounts applies them to the user file, which the tests compare byte for byte with records
 * built by hand. The smaller tests call the parser, the field order and the threshold rules
 * directly, without a board.
 */
#include "checker/twitting.h"

#include <gtest/gtest.h>

#include "checker/notice_texts.h"
#include "checker/report_fixture.h"

namespace twin {

using namespace twin::test;

namespace {

// TWITPHONE parses without error but yields no action; the fixture sets that threshold itself.
// Flag X is switched on and then off, so the later key decides and X ends blank. The lower-case t
// sets flag T.
const char kSetKeys[] =
    "TWITPHONE=1\r\nSETTWITSL=5\r\nSETTWITCREDITS=-3\r\nSETEXTRA2=Twit\r\nSETTWITFLAGON=t\r\n"
    "SETTWITFLAGON=X\r\nSETTWITFLAGOFF=X\r\n";

// The record as twitting with kSetKeys leaves it.
UserRecord twitted(UserRecord r) {
  // Built with the plain field setters, not applyTwitActions, so the expected record does not
  // depend on the code under test.
  setInt16(r.bytes, userField::SecurityLevel, 5);
  setInt32(r.bytes, userField::Credits, -3);
  setField(r.bytes, userField::Extra(2), "Twit");
  setField(r.bytes, userField::Flag('T'), "T");
  setField(r.bytes, userField::Flag('X'), " ");
  return r;
}

// User 1 is the checked account. The matches bring the phone count to 3 and the handle and name
// counts to 1, but only phones have a threshold set. Of the levels, only user 4's reaches the
// exempt level of 50.
struct TwitTest : CheckerRunFixture {
  TwitTest() {
    setUsers({{"New", "New Caller", "555-999-0000", "", "N", 10},
              {"Bob", "Robert Smith", "555-999-0000", "", "B", 10},
              {"Carol", "Carol King", "", "", "C", 10},
              {"Dave", "Dave Jones", "555-999-0000", "", "D", 50},
              {"Eve", "Eve Adams", "", "555-999-0000", "E", 20}},
             1);
    run.config.twitActions = parseTwitActions(splitConfigLines(kSetKeys)).actions;
    run.config.twitPhone = 1;
    run.config.twitExemptLevel = 50;
    addMatch(2, {.phone = true});  // twit-bound
    addMatch(3, {.handle = true});  // handle reason not armed
    addMatch(4, {.phone = true});  // twit-bound but exempt
    addMatch(5, {.name = true, .phone = true});   // twit-bound
  }
};

}  // namespace

TEST_F(TwitTest, NothingArmedChangesNothing) {
  struct Case {
    const char* name;
    int32_t twitPhone;
  } cases[] = {{"default -1", -1}, {"zero never arms", 0}, {"threshold above the count", 4}};
  // Read once before the loop, so a change made in any case also shows in the later ones.
  std::string before = readFileBytes(board.dataDir + "/USERFILE.DAT");
  run.config.twitAll = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run.config.twitPhone = c.twitPhone;
    twitAccounts(run);
    EXPECT_EQ(before, readFileBytes(board.dataDir + "/USERFILE.DAT"));
    EXPECT_EQ("", row(15));
    EXPECT_TRUE(localMail(board).empty());
  }
}

TEST_F(TwitTest, WithoutTwitAllOnlyTheCheckedAccount) {
  // twitAll keeps its default here, so the matched accounts are neither changed nor notified,
  // although three of them share the armed reason.
  twitAccounts(run);
  std::vector<UserRecord> after = readUsers(board);
  ASSERT_EQ(5u, after.size());
  EXPECT_EQ(twitted(users[0]).bytes, after[0].bytes);  // every other byte as it was
  for (size_t i = 1; i < 5; ++i) EXPECT_EQ(users[i].bytes, after[i].bytes) << i + 1;
  EXPECT_TRUE(localMail(board).empty());
  EXPECT_EQ(std::string(41, ' ') + "\xf9 Twitting User(s)", row(15));
}

// A twit cut short by a failed write at any point has taken the access away
// first: an account with any twit field written has its new security level.
TEST_F(TwitTest, TwitCutShortHasLoweredTheLevelFirst) {
  const std::vector<UserRecord> start = readUsers(board);
  const UserRecord done = twitted(users[0]);
  bool finished = false;
  // Fails the first operation, then the second, and so on until a run gets through without an
  // error. The bound of 100 keeps the loop finite, and the check on finished after it proves that
  // the end was reached.
  for (long k = 1; !finished && k < 100; ++k) {
    SCOPED_TRACE("operation " + std::to_string(k) + " fails");
    // Each pass starts from the untouched user file, or fields written by an earlier pass would
    // hide the order.
    writeUsers(board, start);
    run.sys.fs.faults = FaultPlan{};
    run.sys.fs.faults.failAt = k;
    try {
      twitAccounts(run);
      finished = true;
    } catch (const IoError&) {
    }
    // Faults go off before the file is read back for the checks.
    run.sys.fs.faults = FaultPlan{};
    const UserRecord now = readUsers(board)[0];
    if (now.bytes != start[0].bytes) {
      EXPECT_EQ(5, securityLevel(now));
    }
    // A byte may hold its old or its final value, and a third value would mean a damaged record.
    for (size_t i = 0; i < now.bytes.size(); ++i) {
      ASSERT_TRUE(now.bytes[i] == start[0].bytes[i] || now.bytes[i] == done.bytes[i]) << "byte " << i;
    }
  }
  EXPECT_TRUE(finished);
  EXPECT_EQ(done.bytes, readUsers(board)[0].bytes);
}

TEST(TwitActions, TheSecurityLevelIsWrittenFirst) {
  TwitParse p = parseTwitActions(splitConfigLines(kSetKeys));
  ASSERT_EQ(0, p.badLine);
  std::vector<FieldSpec> fields = twitFields(p.actions);
  ASSERT_EQ(5u, fields.size());
  EXPECT_EQ(userField::SecurityLevel.offset, fields[0].offset);
  // Starts at 2 because the level is out of file order. Flag T at offset 362 lies before the level
  // at 373, so sorting by offset alone would write the flag first. The rest ascend: 362, 366, 418,
  // 852.
  for (size_t i = 2; i < fields.size(); ++i) EXPECT_LT(fields[i - 1].offset, fields[i].offset);
}

TEST_F(TwitTest, TwitAllTwitsAndNotifiesTheTwitBoundBelowTheExemptLevel) {
  run.config.twitAll = true;
  twitAccounts(run);
  std::vector<UserRecord> after = readUsers(board);
  EXPECT_EQ(twitted(users[0]).bytes, after[0].bytes);
  EXPECT_EQ(twitted(users[1]).bytes, after[1].bytes);
  EXPECT_EQ(users[2].bytes, after[2].bytes);  // matched for an unarmed reason
  EXPECT_EQ(users[3].bytes, after[3].bytes);  // exempt
  EXPECT_EQ(twitted(users[4]).bytes, after[4].bytes);

  std::vector<PostedMail> mail = localMail(board);
  ASSERT_EQ(2u, mail.size());
  EXPECT_EQ(2, mail[0].toUser);
  EXPECT_EQ(padded("Bob", 40), mail[0].toName);
  EXPECT_EQ(5, mail[1].toUser);
  EXPECT_EQ(padded("Eve", 40), mail[1].toName);
  for (const PostedMail& m : mail) {
    EXPECT_EQ("Duplicate User Account", m.subject);
    EXPECT_EQ(padded("TwinWard v4.23", 40), m.fromName);
    EXPECT_EQ(padded("1701", 80), m.toNode);
    EXPECT_EQ(1, m.toNet);
    EXPECT_EQ(kAllTwitNotice, m.text);
  }
  // The notice is kept under the checked account's number, not under those of the accounts that
  // receive it.
  EXPECT_EQ(kAllTwitNotice, workFile("1.DUP"));
}

TEST_F(TwitTest, ExemptCheckedAccountStaysWhileOthersAreTwitted) {
  run.config.twitAll = true;
  run.config.twitExemptLevel = 10;  // the level is compared before SETTWITSL=5 applies
  // Leaves only user 2's match. The counters are not recounted, so the phone count stays 3 and the
  // threshold is still met. User 1 at level 10 equals the exempt level and is spared; user 2 at 9
  // is below it.
  run.matches.erase(run.matches.begin() + 1, run.matches.end());
  setInt16(users[1].bytes, userField::SecurityLevel, 9);
  writeUsers(board, users);
  twitAccounts(run);
  std::vector<UserRecord> after = readUsers(board);
  EXPECT_EQ(users[0].bytes, after[0].bytes);
  EXPECT_EQ(twitted(users[1]).bytes, after[1].bytes);
  EXPECT_EQ(1u, localMail(board).size());
}

// Without actions the user file keeps its bytes, yet users 2 and 5 are still notified: the notice
// follows from being twit-bound, not from a changed field.
TEST_F(TwitTest, NoSetKeysStillRewritesAndNotifies) {
  run.config.twitActions.clear();
  run.config.twitAll = true;
  std::string before = readFileBytes(board.dataDir + "/USERFILE.DAT");
  twitAccounts(run);
  EXPECT_EQ(before, readFileBytes(board.dataDir + "/USERFILE.DAT"));
  EXPECT_EQ(2u, localMail(board).size());
}

TEST_F(TwitTest, SysopMessageFilesMakeTheNotice) {
  run.config.twitAll = true;
  run.config.sysopMailOnly = true;  // twitting does not look at it
  writeFileBytes(board.textDir + "/DUPEALLT.MSG", "Your access was reduced.\r\n\r\n;\r\nAsk the SysOp.\r\n");
  writeFileBytes(board.textDir + "/TWINWARD.TAG", "\r\n-- SysOp\r\n");
  twitAccounts(run);
  std::vector<PostedMail> mail = localMail(board);
  ASSERT_EQ(2u, mail.size());
  // The line holding only a semicolon is dropped. Of the two empty lines before the tag, one
  // closes the message text and the other is the tag file's own first line.
  EXPECT_EQ(crlfLines({"Your access was reduced.", "", "Ask the SysOp.", "", "", "-- SysOp"}), mail[1].text);
}

TEST_F(TwitTest, MatchedRecordIsTheCopyReadJustBeforeTheChange) {
  // The host changed user 2 after the scan: the change survives twitting.
  run.config.twitAll = true;
  UserRecord changed = users[1];
  setField(changed.bytes, userField::RealName, "Changed Meanwhile");
  users[1] = changed;
  writeUsers(board, users);
  twitAccounts(run);
  EXPECT_EQ(twitted(changed).bytes, readUsers(board)[1].bytes);
}

TEST(TwitRules, TriggeredAndBound) {
  BoardSettings c;
  // The counts are in the order handle, name, phone, password. Phones at 2 miss a threshold of 3
  // and reach one of 2.
  ReasonCounters n{3, 0, 2, 1};
  DupeMatch phone;
  phone.reasons = kSamePhone;
  DupeMatch handle;
  handle.reasons = kSameHandle;
  EXPECT_FALSE(twitTriggered(c, n));  // defaults of -1 never arm
  c.twitNames = 0;
  EXPECT_FALSE(twitTriggered(c, ReasonCounters{0, 5, 0, 0}));  // 0 never arms
  c.twitPhone = 3;
  EXPECT_FALSE(twitTriggered(c, n));
  c.twitPhone = 2;
  EXPECT_TRUE(twitTriggered(c, n));
  EXPECT_TRUE(twitBound(c, n, phone));
  // A triggered run does not bind every match: the match's own reason must have reached its
  // threshold, and handles have none set yet.
  EXPECT_FALSE(twitBound(c, n, handle));
  c.twitHandles = 3;
  EXPECT_TRUE(twitBound(c, n, handle));
  EXPECT_FALSE(twitBound(c, ReasonCounters{2, 0, 0, 0}, handle));
}

// The SET... values change their fields and no other byte.
TEST(TwitActions, SetKeysChangeOnlyTheirFields) {
  UserRecord rec;
  // Neighbouring bytes differ (7, 38, 69 and so on, wrapping at 256), so a stray write is likely
  // to show.
  for (size_t i = 0; i < rec.bytes.size(); ++i) rec.bytes[i] = uint8_t(i * 31 + 7);
  // Blanked before the copy is taken, so the whole flag field can be compared afterwards.
  setField(rec.bytes, userField::Flags, "");
  UserRecord before = rec;
  // Covers the odd values: 70000 does not fit the 16-bit level but parses, and $10 is hexadecimal
  // 16. Text for an extra field keeps its case and is padded or cut to 12 characters. Flag B ends
  // off, and " C" and "1" set no flag.
  TwitParse p = parseTwitActions(splitConfigLines(
      "SETTWITSL=70000\r\nSETTWITCREDITS=-5\r\nSETEXTRA1=abCd\r\nSETEXTRA8=123456789012345\r\n"
      "SETTWITFLAGON=x\r\nSETTWITFLAGON=B\r\nSETTWITFLAGOFF=B\r\nSETTWITFLAGON= C\r\nSETTWITFLAGON=1\r\n"
      "SETTWITSL=$10\r\n"));
  ASSERT_EQ(0, p.badLine);
  applyTwitActions(p.actions, rec);
  EXPECT_EQ(16, securityLevel(rec));  // the last SETTWITSL= wins
  EXPECT_EQ(-5, getInt32(rec.bytes, userField::Credits));
  EXPECT_EQ("abCd        ", wholeField(rec.bytes, userField::Extra(1)));
  EXPECT_EQ("123456789012", wholeField(rec.bytes, userField::Extra(8)));
  EXPECT_EQ(std::string(23, ' ') + "X  ", wholeField(rec.bytes, userField::Flags));
  for (size_t i = 0; i < rec.bytes.size(); ++i) {
    // In order: the 26 flags, the level, extra fields 1 and 8, and the credits. Extra fields are
    // 12 bytes each, so the eighth starts at 406 + 7 * 12 = 490.
    bool named = (i >= 343 && i < 369) || (i >= 373 && i < 375) || (i >= 406 && i < 418) ||
                 (i >= 490 && i < 502) || (i >= 852 && i < 856);
    if (!named) {
      ASSERT_EQ(before.bytes[i], rec.bytes[i]) << "byte " << i;
    }
  }
}

}  // namespace twin
