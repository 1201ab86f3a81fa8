/*
 * Runs reportDuplicates on a small board and reads back what it leaves: the report S<n>.DUP in the
 * work directory, the posted mail and the screen rows. A test sets the configuration, adds matches
 * by hand and then makes the call, so no scan takes part and the reasons are those the test
 * states, whether or not the records agree. Matches need the user list first, because addMatch
 * copies the handle out of it. The helpers cut a report at its empty lines, which part the head
 * from the blocks and the blocks from each other.
 */
#include "checker/sysop_report.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "checker/report_fixture.h"

namespace twin {

using namespace twin::test;

namespace {

const std::string kRule39(39, '\xc4');
const std::string kRule40(40, '\xc4');

// User 7 is the checked account. It shares its handle with user 2, its voice phone and password
// with user 3, its real name with user 4 and its password with user 10. The exemption tests lean
// on the levels: 10 for user 7, 50 for user 4.
struct ReportTest : CheckerRunFixture {
  ReportTest() {
    setUsers({{"Sysop", "Sam Sysop", "555-000-0001", "555-000-0002", "SYSPW", 255},
              {"Bob", "Robert Smith", "555-123-4567", "555-123-4568", "SECRET2", 10},
              {"Carol", "Carol King", "555-999-0000", "", "HUNTER2", 10},
              {"Dave", "Bobby Tables", "555-444-4444", "555-444-4445", "DAVEPW", 50},
              {"Eve", "Eve Adams", "", "", "EVEPW", 10},
              {"Fred", "Fred Flint", "", "", "FREDPW", 10},
              {"Bob", "Bobby Tables", "555-999-0000", "555-999-0001", "HUNTER2", 10},
              {"Gus", "Gus Grill", "", "", "GUSPW", 10},
              {"Hal", "Hal Nine", "", "", "HALPW", 10},
              {"Ivy", "Ivy Green", "555-777-7777", "", "HUNTER2", 10}},
             7);
  }
  // Follows run.userNumber, so a test that switches the checked account to user 10 reads S10.DUP
  // instead of S7.DUP.
  std::string report() { return workFile("S" + std::to_string(run.userNumber) + ".DUP"); }
};

// The lines of a text ended by CR LF.
std::vector<std::string> splitCrlf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    // Text after the last CR LF still counts as a line; the step of 2 then passes the end and
    // stops the loop. A text that ends in CR LF gets no extra empty line.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The head of a report: the lines before the first block's empty line.
std::vector<std::string> headLines(const std::string& text) {
  std::vector<std::string> all = splitCrlf(text);
  // Without an empty line, find gives end() and the whole text counts as the head.
  return std::vector<std::string>(all.begin(), std::find(all.begin(), all.end(), std::string()));
}

// The reason lines of each block: between its second rule and its last.
std::vector<std::vector<std::string>> blockReasons(const std::string& text, const std::string& rule) {
  std::vector<std::vector<std::string>> blocks;
  std::vector<std::string> lines = splitCrlf(text);
  // Blocks draw their rules with ^C- and the head with ^C7, so the colour code is part of what is
  // compared.
  std::string blockRule = coded("^C-") + rule;
  int rules = 0;
  for (const std::string& l : lines) {
    if (l.empty()) {
      // The empty line opens a block even if no reasons follow, so the result keeps one entry per
      // block, in report order.
      blocks.emplace_back();
      rules = 0;
    } else if (!blocks.empty() && l == blockRule) {
      ++rules;
    } else if (!blocks.empty() && rules == 2) {
      // A block runs title, rule, account fields, rule, reasons, rule. The count is 2 only between
      // the second and third rule, and the third raises it to 3, which ends the collecting.
      blocks.back().push_back(l);
    }
  }
  return blocks;
}

}  // namespace

// Pins the whole report for one plain match. The checked account's values stand without padding,
// while the handle and real name of the match fill 40 columns. ^C6 in place of ^CB marks the field
// that matched, here the handle.
TEST_F(ReportTest, HandleOnlyMatchOfUser7) {
  addMatch(2, {.handle = true});
  reportDuplicates(run);

  // Passwords show as eight stars although both have seven characters, so the stars do not give
  // the length away. In ^C0#^C17 the 1 belongs to the colour code and the 7 is the user number.
  std::string expected = crlfLines({
      coded("^C7") + kRule39,
      coded("^CU   TwinWard v4.23 Report for User ^C0#^C17   "),
      coded("^C7") + kRule39,
      coded("^CUHandle^C2:      ^CBBob"),
      coded("^CUReal Name^C2:   ^CBBobby Tables"),
      coded("^CUVoice Phone^C2: ^CB555-999-0000"),
      coded("^CUData Phone^C2:  ^CB555-999-0001"),
      coded("^CUPassword^C2:    ^CB********"),
      coded("^C7") + kRule39,
      "",
      coded("^C7\xaf^C9\xaf^C1\xaf ^CUPossible Dupe ^C2- ^CUUser ^C0#^C12"),
      coded("^C-") + kRule39,
      coded("^CUHandle^C2:      ^C6") + padded("Bob", 40),
      coded("^CUReal Name^C2:   ^CB") + padded("Robert Smith", 40),
      coded("^CUVoice Phone^C2: ^CB555-123-4567"),
      coded("^CUData Phone^C2:  ^CB555-123-4568"),
      coded("^CUPassword^C2:    ^CB********"),
      coded("^C-") + kRule39,
      coded(" ^C2\xf9 ^CUSame Handle"),
      coded("^C-") + kRule39,
  });
  EXPECT_EQ(expected, report());
  EXPECT_EQ("  " + std::string(76, '\xc4'), row(13));
  EXPECT_EQ("   \xf9 Emailing Sysop", row(14));

  // The sysop's post, then the notice to the account.
  std::vector<PostedMail> mail = localMail(board);
  ASSERT_EQ(2u, mail.size());
  EXPECT_EQ(1, mail[0].toUser);
  // The name is the fixed SysOp, not user 1's handle Sysop. Comparing the whole 40-byte field also
  // catches leftover bytes in the padding.
  EXPECT_EQ(padded("SysOp", 40), mail[0].toName);
  EXPECT_EQ(padded("1701", 80), mail[0].toNode);
  EXPECT_EQ(1, mail[0].toNet);
  EXPECT_EQ(1, mail[0].fromUser);
  EXPECT_EQ(padded("TwinWard v4.23", 40), mail[0].fromName);
  EXPECT_EQ(padded("1701", 80), mail[0].fromNode);
  EXPECT_EQ(1, mail[0].fromNet);
  EXPECT_EQ("Duplicate User Account Report", mail[0].subject);
  EXPECT_EQ(expected, mail[0].text);
  EXPECT_EQ("Duplicate User Account(s)", mail[1].subject);
  EXPECT_EQ(7, mail[1].toUser);

  // No password leaves the user file.
  std::string bin = readFileBytes(board.mailDir + "/EMAIL.BIN");
  // EMAIL.BIN holds the texts of both messages, so one search covers the report and the notice.
  // SECRET2 belongs to the match, HUNTER2 to the checked account.
  for (const char* pw : {"SECRET2", "HUNTER2"}) EXPECT_EQ(std::string::npos, bin.find(pw)) << pw;
}

// With checkPhones off, the phone reason is ignored, not the whole match: user 4 stays listed for
// its real name, while user 3 has no reason left and gets no block. The phone lines vanish from
// the head as well as from the block.
TEST_F(ReportTest, PhonesOffShowNoPhoneLinesAndMarkNothing) {
  run.config.checkPhones = false;
  addMatch(3, {.phone = true});  // phone only: not listed at all
  addMatch(4, {.name = true, .phone = true});
  run.config.sysopMailOnly = true;
  reportDuplicates(run);

  EXPECT_EQ(crlfLines({
                coded("^C7") + kRule39,
                coded("^CU   TwinWard v4.23 Report for User ^C0#^C17   "),
                coded("^C7") + kRule39,
                coded("^CUHandle^C2:      ^CBBob"),
                coded("^CUReal Name^C2:   ^CBBobby Tables"),
                coded("^CUPassword^C2:    ^CB********"),
                coded("^C7") + kRule39,
                "",
                coded("^C7\xaf^C9\xaf^C1\xaf ^CUPossible Dupe ^C2- ^CUUser ^C0#^C14"),
                coded("^C-") + kRule39,
                coded("^CUHandle^C2:      ^CB") + padded("Dave", 40),
                coded("^CUReal Name^C2:   ^C6") + padded("Bobby Tables", 40),
                coded("^CUPassword^C2:    ^CB********"),
                coded("^C-") + kRule39,
                coded(" ^C2\xf9 ^CUSame Real Name"),
                coded("^C-") + kRule39,
            }),
            report());
}

TEST_F(ReportTest, PasswordOnlyMatchIsListedButMarksNothing) {
  run.userNumber = 10;
  // The number and the loaded record must change together, or the title and the fields under it
  // would describe different accounts. User 10 is users[9].
  run.loaded = users[9];
  addMatch(3, {.password = true});
  reportDuplicates(run);

  std::vector<std::string> lines = splitCrlf(report());
  // Nine head lines, one empty line and ten block lines make 20, which puts the block's password
  // line at index 16 and its reason at 18.
  ASSERT_EQ(20u, lines.size());
  EXPECT_EQ(coded("^C7") + kRule40, lines[0]);  // two digits: the rule grows with the title
  EXPECT_EQ(coded("^CU   TwinWard v4.23 Report for User ^C0#^C110   "), lines[1]);
  EXPECT_EQ(coded("^CUPassword^C2:    ^C6********"), lines[16]);
  EXPECT_EQ(coded(" ^C2\xf9 ^CUSuspicious Password Match"), lines[18]);
  // Nothing to explain to the caller: no notice.
  EXPECT_EQ(1u, localMail(board).size());
  EXPECT_FALSE(fileExists(board.workDir + "/10.DUP"));
  EXPECT_EQ("", row(15));
}

// A threshold of 1 is met by the single password match. That makes the difference from the test
// above: the same kind of match now brings a notice.
TEST_F(ReportTest, PasswordOnlyMatchWithTwitPasswordsNotesTwitAndSendsNotice) {
  run.config.twitPasswords = 1;
  addMatch(3, {.password = true});
  reportDuplicates(run);

  std::vector<std::string> head = headLines(report());
  // The note adds two lines to the nine of a plain head: the rule at index 8 is followed by the
  // note and a closing rule.
  ASSERT_EQ(11u, head.size());
  EXPECT_EQ(coded("^C7") + kRule39, head[8]);
  EXPECT_EQ(coded(" ^C2* ^CUUser Twitted"), head[9]);
  EXPECT_EQ(coded("^C7") + kRule39, head[10]);
  std::vector<PostedMail> mail = localMail(board);
  ASSERT_EQ(2u, mail.size());
  EXPECT_EQ("Duplicate User Account(s)", mail[1].subject);
}

TEST_F(ReportTest, HeadNotesShareOneRule) {
  const std::string rule = coded("^C7") + kRule39;
  const std::string restricted = coded(" ^C2* ^CUPhone Numbers added to RESTRICT.CBV");
  const std::string twitted = coded(" ^C2* ^CUUser Twitted");
  // With a phone count of 1, a threshold of 1 is reached and 2 is not; -1 is off, and a restrict
  // threshold of 0 is met. The checked account's level is 10, so an exempt level of 10 already
  // spares it, while 32767 does not. A triggered twit on an exempt account still draws the second
  // rule, with nothing between the two, and exemption does not hold back the restrict note.
  struct Case {
    const char* name;
    int32_t restrictThreshold;
    int32_t twitPhone;
    int16_t exemptLevel;
    std::vector<std::string> tail;  // the head after the password line
  } cases[] = {
      {"no notes", -1, -1, 32767, {rule}},
      {"restrict 0", 0, -1, 32767, {rule, restricted, rule}},
      {"threshold not reached", 2, 2, 32767, {rule}},
      {"twitted", -1, 1, 32767, {rule, twitted, rule}},
      {"both", 1, 1, 32767, {rule, restricted, twitted, rule}},
      {"twit triggered, user exempt", -1, 1, 10, {rule, rule}},
      {"restrict, user exempt", 1, 1, 10, {rule, restricted, rule}},
  };
  // Added once, before the loop, so the phone count stays 1 in every case.
  addMatch(3, {.phone = true});
  run.config.sysopMailOnly = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run.config.restrictThreshold = c.restrictThreshold;
    run.config.twitPhone = c.twitPhone;
    run.config.twitExemptLevel = c.exemptLevel;
    reportDuplicates(run);
    std::vector<std::string> head = headLines(report());
    // Indexes 0 to 7 run from the first rule to the password line. The check keeps begin() + 8
    // inside the vector.
    ASSERT_GE(head.size(), 8u);
    EXPECT_EQ(c.tail, std::vector<std::string>(head.begin() + 8, head.end()));
  }
}

// Two matches carry the phone reason, so the threshold of 1 arms it. A block gets an outcome line
// only when one of its reasons is armed, and the exempt level of 50 then decides which: level 10
// is twitted, level 50 is exempted.
TEST_F(ReportTest, BlocksTellTheTwitOutcomeWithTwitAll) {
  run.config.twitAll = true;
  run.config.twitPhone = 1;
  run.config.twitExemptLevel = 50;
  run.config.sysopMailOnly = true;
  addMatch(2, {.phone = true});  // twit-bound, level 10
  addMatch(3, {.handle = true});  // handle reason not armed
  addMatch(4, {.name = true, .phone = true});   // twit-bound, level 50: exempt
  reportDuplicates(run);

  const std::string reason = coded(" ^C2\xf9 ^CU");
  std::vector<std::vector<std::string>> expected = {
      {reason + "Same Phone Number(s)", reason + "User Twitted"},
      {reason + "Same Handle"},
      {reason + "Same Real Name", reason + "Same Phone Number(s)", reason + "User Exempted from Twitting"},
  };
  EXPECT_EQ(expected, blockReasons(report(), kRule39));

  // Without twitAll the blocks say nothing about twitting.
  run.config.twitAll = false;
  reportDuplicates(run);
  // The second block had no outcome line, so only the first and third lose one.
  expected[0].pop_back();
  expected[2].pop_back();
  EXPECT_EQ(expected, blockReasons(report(), kRule39));
}

TEST_F(ReportTest, MailingListGetsOneCopyPerAddressLine) {
  run.config.sysopMailOnly = true;
  run.config.useMailingList = true;
  // An address is a name, # and user number, @ and node, * and net: "Remote#3@42*1" is user 3 at
  // node 42, net 1. Empty lines and lines of spaces yield no copy. Node 1701 is the home node, so
  // its two addresses join the sysop's own post in the local mail, while node 42 goes to the
  // spool.
  writeFileBytes(board.dataDir + "/TWINROLL.REP",
                 "Sysop Two #1@1701*1\r\n\r\n  Mod #5 @1701*1  \r\nRemote#3@42*1\r\n   \r\n");
  addMatch(2, {.handle = true});
  reportDuplicates(run);

  std::string text = report();
  std::vector<PostedMail> local = localMail(board);
  std::vector<PostedMail> spooled = spooledMail(board);
  ASSERT_EQ(3u, local.size());
  ASSERT_EQ(1u, spooled.size());
  EXPECT_EQ(padded("SysOp", 40), local[0].toName);
  EXPECT_EQ(padded("Sysop Two", 40), local[1].toName);
  EXPECT_EQ(1, local[1].toUser);
  EXPECT_EQ(padded("  Mod", 40), local[2].toName);  // leading spaces belong to the address
  EXPECT_EQ(5, local[2].toUser);
  EXPECT_EQ(padded("Remote", 40), spooled[0].toName);
  EXPECT_EQ(3, spooled[0].toUser);
  EXPECT_EQ(padded("42", 80), spooled[0].toNode);
  for (const PostedMail& m : local) {
    EXPECT_EQ(text, m.text);
    EXPECT_EQ(padded("TwinWard v4.23", 40), m.fromName);
  }
  EXPECT_EQ(text, spooled[0].text);
  EXPECT_EQ("Duplicate User Account Report", spooled[0].subject);
  EXPECT_EQ("   \xf9 Emailing Sysop (Using Mailing List)", row(14));
  // sysopMailOnly: no notice, nothing below row 14.
  EXPECT_EQ("", row(15));
  EXPECT_EQ("", row(16));
  EXPECT_FALSE(fileExists(board.workDir + "/7.DUP"));
}

TEST_F(ReportTest, MailingListNeedsTheFileAndTheSetting) {
  struct Case {
    const char* name;
    bool useMailingList;
    const char* dataList;  // nullptr: no file
    const char* hereList;
    std::vector<std::string> toNames;
  } cases[] = {
      {"no file", true, nullptr, nullptr, {"SysOp"}},
      {"setting off", false, "List #2@1701*1\r\n", nullptr, {"SysOp"}},
      {"current directory first", true, "List #2@1701*1\r\n", "Here #9@1701*1", {"SysOp", "Here"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew in each pass, so a list file written for one case cannot be found by the next.
    RunOnBoard fresh;  // a board of its own
    fresh.setUsers({{"A", "", "", "", "x"}, {"A", "", "", "", "y"}}, 1);
    fresh.addMatch(2, {.handle = true});
    fresh.run.config.sysopMailOnly = true;
    fresh.run.config.useMailingList = c.useMailingList;
    if (c.dataList) writeFileBytes(fresh.board.dataDir + "/TWINROLL.REP", c.dataList);
    // The board's root is the current directory. A list found there replaces the one in DATA
    // rather than adding to it: Here gets a copy and List does not. Its only line has no CR LF and
    // still counts.
    if (c.hereList) writeFileBytes(fresh.board.root + "/TWINROLL.REP", c.hereList);
    reportDuplicates(fresh.run);
    std::vector<std::string> names;
    for (const PostedMail& m : localMail(fresh.board)) names.push_back(trimTrailing(m.toName));
    EXPECT_EQ(c.toNames, names);
    EXPECT_EQ(c.toNames.size() > 1, fresh.row(14).find("Using Mailing List") != std::string::npos);
  }
}

TEST_F(ReportTest, VanishedMatchedAccountEndsTheRunBeforeAnythingIsWritten) {
  addMatch(2, {.handle = true});
  // addMatch looks the account up by number, so the match is made for user 2 and then pointed at
  // 99, which the ten-user file does not have.
  run.matches[0].userNumber = 99;
  EXPECT_THROW(reportDuplicates(run), RunStop);
  EXPECT_EQ("*** Error: User Number Invalid", row(12));
  EXPECT_FALSE(fileExists(board.workDir + "/S7.DUP"));
  EXPECT_TRUE(localMail(board).empty());
}

// A report past what the run holds in memory (11,000 blocks, about 4.6 MB)
// goes on in a private file: S<n>.DUP and every copy posted, local and
// network, are still the very text a dry run composes in memory, and the
// file leaves nothing behind in WORK.
TEST(LargeReport, IsWrittenAndPostedAsComposed) {
  // User 1 is the checked account, and users 2 to 11,001 are the 11,000 matches.
  std::vector<TestUser> list(11'001, TestUser{"Same", "", "", "", "pw"});
  auto report = [&](RunOnBoard& on, bool dry) {
    on.setUsers(list, 1);
    for (int32_t n = 2; n <= int32_t(list.size()); ++n) on.addMatch(n, {.handle = true, .name = true});
    on.run.config.sysopMailOnly = true;
    on.run.config.useMailingList = true;
    writeFileBytes(on.board.dataDir + "/TWINROLL.REP", "Mod #5 @1701*1\r\nRemote #3 @42*1\r\n");
    // Started once the users and the list are in place, so the run finds its input and its own
    // output lands in the overlay read below.
    if (dry) startDryRun(on.sys.fs);
    reportDuplicates(on.run);
  };
  RunOnBoard real;
  report(real, false);
  RunOnBoard dry;
  report(dry, true);
  std::string composed;
  for (const OverlayFile* f : overlayFiles(dry.sys.fs))
    if (f->path == dry.board.workDir + "/S1.DUP") composed = f->bytes;
  // If the overlay held no S1.DUP, composed would be empty. Stopping here keeps the comparisons
  // below from agreeing on nothing. The bound is 4,194,304 bytes.
  ASSERT_GT(composed.size(), size_t(4) << 20);
  EXPECT_EQ(composed, real.workFile("S1.DUP"));
  std::vector<PostedMail> local = localMail(real.board);
  std::vector<PostedMail> spooled = spooledMail(real.board);
  ASSERT_EQ(2u, local.size());
  ASSERT_EQ(1u, spooled.size());
  // EXPECT_TRUE names the addressee on a mismatch instead of printing two texts of over 4 MB.
  for (const PostedMail& m : {local[0], local[1], spooled[0]}) EXPECT_TRUE(m.text == composed) << m.toName;
  // The one entry is S1.DUP itself. sysopMailOnly matters here, since a notice would put 1.DUP
  // beside it.
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(real.board.workDir), {}));
}

TEST_F(ReportTest, OldReportIsReplaced) {
  // The old file is longer than the new report, so writing over it without cutting it would leave
  // a tail of x, a letter the report itself does not contain.
  writeFileBytes(board.workDir + "/S7.DUP", std::string(5000, 'x'));
  addMatch(2, {.handle = true});
  run.config.sysopMailOnly = true;
  reportDuplicates(run);
  EXPECT_EQ(std::string::npos, report().find('x'));
  EXPECT_EQ(20u, splitCrlf(report()).size());
}

}  // namespace twin
