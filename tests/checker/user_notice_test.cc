/*
 * Pins down the duplicate-account notice for a caller: its exact text, when it is written at all,
 * and which account it is mailed to. Most tests use a five-account board with account 1 as the
 * checked one, add matches by hand, call sendUserNotice and read back the work file 1.DUP and the
 * local mail. Others call the pieces directly: noticeReasons for the choice of problems,
 * copyMessageFile and appendTag for the text. The last two tests build their own boards and check
 * the header of the posted mail.
 */
#include "checker/user_notice.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "checker/notice_texts.h"
#include "checker/report_fixture.h"
#include "checker/sysop_report.h"
#include "checker/twitting.h"

namespace twin {

using namespace twin::test;

namespace {

struct NoticeTest : CheckerRunFixture {
  // Accounts 2 to 5 each share just one thing with account 1: the handle, the first phone, the
  // real name and the password, in that order. Numbers follow the position in the list, so moving
  // an entry changes what addMatch and listLine refer to in the tests.
  NoticeTest() {
    setUsers({{"Bob", "Bobby Tables", "555-999-0000", "555-999-0001", "HUNTER2"},
              {"Bob", "Robert Smith", "555-123-4567", "", "SECRET2"},
              {"Carol", "Carol King", "555-999-0000", "", "C"},
              {"Dave", "Bobby Tables", "", "", "D"},
              {"Eve", "Eve Adams", "", "", "HUNTER2"}},
             1);
  }
  std::string notice() { return workFile("1.DUP"); }
};

}  // namespace

TEST_F(NoticeTest, HandleProblemWithBuiltInTexts) {
  addMatch(2, {.handle = true});
  sendUserNotice(run);

  std::string expected = paragraph(kIntroText) + problemHeading(1) + paragraph(kHandleText) + kListHeading +
                         crlfLines({listLine("Bob", 2), "", kTagLine});
  EXPECT_EQ(expected, notice());
  EXPECT_EQ("   \xf9 Emailing User", row(15));
  EXPECT_EQ("  " + std::string(76, '\xc4'), row(16));

  std::vector<PostedMail> mail = localMail(board);
  ASSERT_EQ(1u, mail.size());
  EXPECT_EQ(1, mail[0].toUser);
  EXPECT_EQ(padded("Bob", 40), mail[0].toName);
  EXPECT_EQ(padded("1701", 80), mail[0].toNode);
  EXPECT_EQ(1, mail[0].toNet);
  EXPECT_EQ(padded("TwinWard v4.23", 40), mail[0].fromName);
  EXPECT_EQ("Duplicate User Account(s)", mail[0].subject);
  EXPECT_EQ(expected, mail[0].text);
}

TEST_F(NoticeTest, AllProblemsInFixedOrderWithTheAccessParagraph) {
  addMatch(2, {.handle = true});
  addMatch(3, {.phone = true});
  addMatch(4, {.name = true});
  addMatch(5, {.password = true});  // password only: not named to the caller
  // One phone match reaches a trigger of 1, which adds the access paragraph between the list and
  // the tag.
  run.config.twitPhone = 1;
  // The access paragraph follows the trigger: it is there also when the
  // checked account (level 10) is exempt and keeps its access.
  for (int16_t exemptLevel : {int16_t(32767), int16_t(10)}) {
    SCOPED_TRACE(exemptLevel);
    run.config.twitExemptLevel = exemptLevel;
    // The same run is sent twice, so equal text in both rounds also shows that 1.DUP is replaced
    // and not appended to.
    sendUserNotice(run);
    EXPECT_EQ(paragraph(kIntroText) + problemHeading(1) + paragraph(kHandleText) + problemHeading(2) +
                  paragraph(kPhoneText) + problemHeading(3) + paragraph(kNameText) + kListHeading +
                  crlfLines({listLine("Bob", 2), listLine("Carol", 3), listLine("Dave", 4), ""}) +
                  paragraph(kTwitText) + crlfLines({kTagLine}),
              notice());
  }
}

TEST_F(NoticeTest, HandleAndNameAreProblemsOneAndTwo) {
  // Added in the opposite order to the problems: the list keeps the order of the matches, Dave
  // before Bob, while the handle problem still precedes the name. Problems are numbered as they
  // appear, so the name is 2 here but 3 after a phone problem.
  addMatch(4, {.name = true});
  addMatch(2, {.handle = true});
  sendUserNotice(run);
  EXPECT_EQ(paragraph(kIntroText) + problemHeading(1) + paragraph(kHandleText) + problemHeading(2) +
                paragraph(kNameText) + kListHeading +
                crlfLines({listLine("Dave", 4), listLine("Bob", 2), "", kTagLine}),
            notice());
}

// The problems come from the matches in the checked categories only.
TEST(NoticeReasonsOf, CheckedCategoriesOfTheMatches) {
  auto match = [](Reasons why) {
    DupeMatch m;
    m.reasons = maskOf(why);
    return m;
  };
  BoardSettings all;
  BoardSettings namesOff;
  namesOff.checkNames = false;
  struct Case {
    const char* name;
    const BoardSettings& config;
    std::vector<DupeMatch> matches;
    NoticeReasons expected;
  } cases[] = {
      {"no matches", all, {}, {}},
      {"password only is no problem", all, {match({.password = true})}, {}},
      {"one of each over several matches", all,
       {match({.handle = true}), match({.name = true, .phone = true, .password = true})},
       {.handle = true, .realName = true, .phone = true}},
      {"an unchecked category is no problem", namesOff,
       {match({.name = true}), match({.handle = true, .name = true})}, {.handle = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NoticeReasons r = noticeReasons(c.config, c.matches);
    EXPECT_EQ(c.expected.handle, r.handle);
    EXPECT_EQ(c.expected.realName, r.realName);
    EXPECT_EQ(c.expected.phone, r.phone);
  }
}

TEST_F(NoticeTest, TwitWithoutProblemGivesEmptyListAndAccessParagraph) {
  addMatch(5, {.password = true});
  // The password trigger is reached, so a notice is due although the match gives no problem and no
  // list line. The lone blank line in the expected text closes the empty list.
  run.config.twitPasswords = 1;
  sendUserNotice(run);
  EXPECT_EQ(
      paragraph(kIntroText) + kListHeading + crlfLines({""}) + paragraph(kTwitText) + crlfLines({kTagLine}),
      notice());
  EXPECT_EQ(1u, localMail(board).size());
}

TEST_F(NoticeTest, NothingToExplainWritesNothing) {
  // The same match as in the test above but with no trigger set, which leaves neither a problem
  // nor an access paragraph to send.
  addMatch(5, {.password = true});
  sendUserNotice(run);
  EXPECT_FALSE(fileExists(board.workDir + "/1.DUP"));
  EXPECT_TRUE(localMail(board).empty());
  EXPECT_EQ("", row(15));
  EXPECT_EQ("", row(16));
}

TEST_F(NoticeTest, SysopMessageFilesReplaceTheBuiltInTexts) {
  writeFileBytes(board.textDir + "/DUPENTRO.MSG", "Welcome, caller.\r\n");
  // The blank line is dropped and the semicolon line becomes a blank one, so this gives Hello,
  // blank, World, and the copy adds the closing blank.
  writeFileBytes(board.textDir + "/DUPEHNDL.MSG", "Hello\r\n\r\n;\r\nWorld\r\n");
  writeFileBytes(board.textDir + "/TWINWARD.TAG", "-- \r\n\r\n;\r\nThe SysOp\r\n");
  addMatch(2, {.handle = true});
  sendUserNotice(run);
  EXPECT_EQ(crlfLines({"Welcome, caller.", ""}) + problemHeading(1) + crlfLines({"Hello", "", "World", ""}) +
                kListHeading + crlfLines({listLine("Bob", 2), "", "-- ", "", ";", "The SysOp"}),
            notice());
}

TEST_F(NoticeTest, MessageFileLinesAreCopiedByTheirRules) {
  const std::vector<std::string_view> builtIn = {" Built in ", "text"};
  // Every result ends in one added blank line, which is why the empty file gives a lone CRLF. A
  // semicolon counts only in the first column: ";   " turns into a blank line, while " ;" is
  // copied as text. A line of spaces alone is dropped like an empty one.
  struct Case {
    const char* name;
    const char* file;  // nullptr: absent
    std::string expected;
  } cases[] = {
      {"absent", nullptr, " Built in \r\ntext\r\n\r\n"},
      {"empty file", "", "\r\n"},
      {"semicolon lines", ";\r\n;   \r\n ;\r\n", "\r\n\r\n ;\r\n\r\n"},
      {"blank lines dropped", "A\r\n\r\n   \r\nB\r\n", "A\r\nB\r\n\r\n"},
      {"trailing spaces kept", "  A  \r\n", "  A  \r\n\r\n"},
      {"bare LF and last line without end", "A\nB", "A\r\nB\r\n\r\n"},
      {"Ctrl-Z ends the file",
       "A\r\n\x1a"
       "B\r\n",
       "A\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = board.textDir + "/DUPEXXXX.MSG";
    // Clears the file left by the previous case, so that a nullptr case finds none wherever it
    // stands in the table.
    std::filesystem::remove(path);
    if (c.file) writeFileBytes(path, c.file);
    std::string out = "before\r\n";
    copyMessageFile(sys, run.paths, out, "DUPEXXXX.MSG", builtIn);
    EXPECT_EQ("before\r\n" + c.expected, out);
  }
  // A line of 300 characters is cut to 255; the other 45 are lost, not carried over to a next
  // line.
  writeFileBytes(board.textDir + "/DUPEXXXX.MSG", std::string(300, 'L') + "\r\n");
  std::string out;
  copyMessageFile(sys, run.paths, out, "DUPEXXXX.MSG", builtIn);
  EXPECT_EQ(std::string(255, 'L') + "\r\n\r\n", out);
}

TEST_F(NoticeTest, MessageFileIsLookedForHereThenInTextDir) {
  const std::vector<std::string_view> builtIn = {"built in"};
  writeFileBytes(board.textDir + "/dupehndl.msg", "from TextDir\r\n");  // DOS names ignore case
  std::string out;
  copyMessageFile(sys, run.paths, out, "DUPEHNDL.MSG", builtIn);
  EXPECT_EQ("from TextDir\r\n\r\n", out);
  // Both files exist now, and the one in the board's root folder wins over TextDir.
  writeFileBytes(board.root + "/DUPEHNDL.MSG", "from here\r\n");
  out.clear();
  copyMessageFile(sys, run.paths, out, "DUPEHNDL.MSG", builtIn);
  EXPECT_EQ("from here\r\n\r\n", out);
}

TEST_F(NoticeTest, TagIsCopiedUnchangedOrBuiltIn) {
  std::string out;
  appendTag(sys, run.paths, out);
  EXPECT_EQ(kTagLine + "\r\n", out);
  // Only the line ends change: a bare LF becomes CRLF and the unended last line gets one. Unlike
  // copyMessageFile, no blank line is added.
  writeFileBytes(board.textDir + "/TWINWARD.TAG", "  Tag  \n\n;");
  out.clear();
  appendTag(sys, run.paths, out);
  EXPECT_EQ("  Tag  \r\n\r\n;\r\n", out);
}

// The caller chose the handle: whatever it holds, the caller's notice and
// a twitting notice go to that account on this board.
TEST(NoticeAddress, HandleCannotRedirectANotice) {
  enum class Notice { Caller, Twit };
  // An address text reads name#account@node*net, and each handle but the last holds at least one
  // of its separators. Taken as an address, Bob#2@1701*1 would name account 2.
  for (const char* handle : {"Bob#2@1701*1", "Eve@9999", "Star*2", "A#B@C*D", "#", "#@*", "Bob"}) {
    for (Notice notice : {Notice::Caller, Notice::Twit}) {
      SCOPED_TRACE(std::string(handle) + (notice == Notice::Caller ? ", the caller's notice" : ", a twit notice"));
      RunOnBoard b;
      int32_t addressee = 0;
      if (notice == Notice::Caller) {
        // Accounts 2 and 3 share the handle, so the name cannot tell them apart; the notice must
        // go by the checked account's number, 3.
        b.setUsers({{"Victim", "", "", "", "v"}, {handle, "", "", "", "x"}, {handle, "", "", "", "y"}}, 3);
        b.addMatch(2, {.handle = true});
        sendUserNotice(b.run);
        addressee = 3;
      } else {
        // Here the handle belongs to the matched account, and the single notice is expected at
        // account 2, not at the checked account 1.
        b.setUsers({{"New", "", "555-1", "", "n"}, {handle, "", "555-1", "", "m"}}, 1);
        b.run.config.twitPhone = 1;
        b.run.config.twitAll = true;
        b.addMatch(2, {.phone = true});
        twitAccounts(b.run);
        addressee = 2;
      }
      std::vector<PostedMail> mail = localMail(b.board);
      ASSERT_EQ(1u, mail.size());
      EXPECT_TRUE(spooledMail(b.board).empty());
      EXPECT_EQ(addressee, mail[0].toUser);
      EXPECT_EQ(padded(handle, 40), mail[0].toName);
      EXPECT_EQ(padded("1701", 80), mail[0].toNode);
      EXPECT_EQ(1, mail[0].toNet);
    }
  }
}

// For an ordinary handle the header is exactly the one of the address text.
TEST(NoticeAddress, OrdinaryHandleGivesTheHeaderOfTheAddressText) {
  RunOnBoard b;
  b.setUsers({{"Bob Smith", "", "", "", "v"}, {"Bob Smith", "", "", "", "x"}}, 1);
  b.addMatch(2, {.handle = true});
  sendUserNotice(b.run);
  std::string dat = readFileBytes(b.board.mailDir + "/EMAIL.DAT");
  ASSERT_EQ(kMailHeaderSize, dat.size());
  PostedMail m = decodeHeader(dat, 0);
  // The posting time comes from the header under test, since it cannot be known beforehand, and
  // the text offset and length are copied below. What is left to compare is the names, the address
  // numbers, the subject and the date text.
  MailHeader expected =
      buildMailHeader(parseMailAddress("Bob Smith#1@1701*1"), parseMailAddress("TwinWard v4.23#1@1701*1"),
                      "Duplicate User Account(s)", decodeMailHeader(dat).PostedAt, postedOnText(b.run.startDate));
  expected.TextOffset = m.textOffset;
  expected.TextLength = m.textLength;
  EXPECT_EQ(mailHeaderBytes(expected), dat);
}

}  // namespace twin
