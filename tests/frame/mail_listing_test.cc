/*
 * Runs the mail listing against files written into a test board and compares the text it gives
 * out. Headers go to EMAIL.DAT with their texts in EMAIL.BIN, or header and text together go to
 * SPOOL.NET; the fixture then reads the board's paths and gathers the output into one string. The
 * files must be in place before the listing is asked for, because it is made from what is on disk
 * at that moment. Text positions count from 1 in EMAIL.BIN but from 0 in SPOOL.NET, and the
 * offsets built here depend on that.
 */
#include "frame/mail_listing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "frame/terminal_text.h"
#include "support/board.h"
#include "support/board_fixture.h"
#include "support/mail_headers.h"
#include "toolbox/board_folder.h"

namespace twin {

using namespace twin::test;

namespace {

// The stored bytes of a header from one address to another.
std::string header(const MailAddress& to, const MailAddress& from, const std::string& subject, int32_t postedAt,
                    int32_t textOffset, int32_t textLength) {
  // The date text is fixed whatever postedAt says, so a listing shows the same Date for two
  // messages whose Posted times differ.
  return storedHeader(to, from, subject, postedAt, "Tue Sept 6, 1994", textOffset, textLength);
}

// The listing prints an address as name #number @node*net, so this one reads "SysOp #1 @1701*1".
const MailAddress kSysop{"SysOp", 1, "1701", 1};
const MailAddress kChecker{"TwinWard v4.23", 1, "1701", 1};
constexpr int32_t kStamp = 777423100;  // 1994-09-06 19:00:00 by the mail writer's count

struct MailListingFixture : BoardFixture {
  // listMail hands its output over in pieces, which are joined here in the order they come. The
  // default block of 1 MiB is larger than any text in these tests, so a smaller one has to be
  // asked for to make a text span several reads.
  std::string list(MailOutput out, size_t blockSize = size_t(1) << 20) {
    std::string s;
    listMail(sys.fs, readBoardPaths(sys.fs, board.root), out, [&s](const std::string& piece) { s += piece; },
             blockSize);
    return s;
  }
};

}  // namespace

TEST(MailStamp, PostedAtAsTheLocalTimeItWasTakenAt) {
  EXPECT_EQ("1994-09-06 19:00:00", postedAtText(kStamp));
  // A stamp counts from 1454900 seconds after the start of 1970. That is 16 days and 72500
  // seconds, so stamp 0 falls on 17 January at 20:08:20, and the negated offset gives 1970-01-01
  // itself.
  EXPECT_EQ("1970-01-17 20:08:20", postedAtText(0));
  EXPECT_EQ("1970-01-01 00:00:00", postedAtText(-1454900));
}

TEST_F(MailListingFixture, LocalMailWithTextsFromEmailBin) {
  // The literal is split after each \x03 because a hex escape takes in every hex digit that
  // follows, and both "7" and "B" would be swallowed.
  std::string text1 = "\x03" "7Hello\x03" "B sysop\r\nsecond line\r\n";
  std::string text2 = "Bye\r\n";
  // The three bytes in front push the first text to position 4, counted from 1. It is 30 bytes
  // long, so the second one starts at 34.
  writeFileBytes(board.mailDir + "/EMAIL.BIN", "xyz" + text1 + text2);
  writeFileBytes(board.mailDir + "/EMAIL.DAT",
                 header(kSysop, kChecker, "Duplicate User Account Report", kStamp, 4, int32_t(text1.size())) +
                     header({"Bob", 12, "1701", 2}, kChecker, "Notice", kStamp + 61,
                            4 + int32_t(text1.size()), int32_t(text2.size())));
  std::string expected =
      "Local mail (EMAIL.DAT): 2 messages\n"
      "\n"
      "Message 1 of 2\n"
      "  From:    TwinWard v4.23 #1 @1701*1\n"
      "  To:      SysOp #1 @1701*1\n"
      "  Subject: Duplicate User Account Report\n"
      "  Date:    Tue Sept 6, 1994\n"
      "  Posted:  1994-09-06 19:00:00 (stamp 777423100)\n"
      "  Text:    30 bytes at position 4 of EMAIL.BIN\n"
      "\n"
      "Hello sysop\n"
      "second line\n"
      "\n"
      "Message 2 of 2\n"
      "  From:    TwinWard v4.23 #1 @1701*1\n"
      "  To:      Bob #12 @1701*2\n"
      "  Subject: Notice\n"
      "  Date:    Tue Sept 6, 1994\n"
      "  Posted:  1994-09-06 19:01:01 (stamp 777423161)\n"
      "  Text:    5 bytes at position 34 of EMAIL.BIN\n"
      "\n"
      "Bye\n"
      "\n"
      "Network mail (SPOOL.NET): no SPOOL.NET\n"
      "  (looked in the board folder and at " + board.dataDir + "/SPOOL.NET, from DataDir " + board.dataDir + ")\n";
  // The whole listing is compared, so spacing, blank lines, the singular and plural forms and the
  // note on where the spool was looked for are all fixed by this string.
  EXPECT_EQ(expected, list(MailOutput::Plain));

  std::string colour = list(MailOutput::Colour);
  // LightBlue for "^C7", LightMagenta for "^CB" (the colour table), reset at
  // the end of each line and taken up again on the next.
  EXPECT_NE(std::string::npos, colour.find("\x1b[0;94;40mHello\x1b[0;95;40m sysop\x1b[0m\n"
                                           "\x1b[0;95;40msecond line\x1b[0m\n"));
  std::string raw = list(MailOutput::Raw);
  // Raw output keeps the colour marks and the CR LF pairs as stored; the last newline is the blank
  // line that follows a message.
  EXPECT_NE(std::string::npos, raw.find("\n\n" + text1 + "\n"));
}

TEST_F(MailListingFixture, NetworkMailWalksTheSpool) {
  std::string text1 = "To the hub\r\n";
  std::string text2 = "";
  std::string text3 = "Third\r\n";
  // The first header fills bytes 0 to 581, so its text starts at 582.
  std::string spool = header({"Net Coordinator", 1, "2", 1}, kChecker, "Report", kStamp, 582, int32_t(text1.size())) + text1;
  // The right-hand side is worked out before anything is appended, so spool.size() is still the
  // place where this header starts. With 594 bytes already there (582 + 12), the text position is
  // 1176.
  spool += header({"Far", 3, "77", 1}, kChecker, "Empty", kStamp, int32_t(spool.size() + 582), 0);
  // The message before has no text, so this header starts at 1176, the very position that message
  // gave for its text, and the text here lands at 1758.
  spool += header({"Far", 4, "77", 1}, kChecker, "Three", kStamp, int32_t(spool.size() + 582), int32_t(text3.size())) + text3;
  writeFileBytes(board.dataDir + "/SPOOL.NET", spool);
  std::string out = list(MailOutput::Plain);
  EXPECT_NE(std::string::npos, out.find("Local mail (EMAIL.DAT): no messages\n"));
  EXPECT_NE(std::string::npos, out.find("Network mail (SPOOL.NET): 3 messages\n"));
  EXPECT_NE(std::string::npos, out.find("  To:      Net Coordinator #1 @2*1\n"
                                        "  Subject: Report\n"));
  EXPECT_NE(std::string::npos, out.find("  Text:    12 bytes at position 582 of SPOOL.NET\n\nTo the hub\n"));
  EXPECT_NE(std::string::npos, out.find("  Text:    0 bytes at position 1176 of SPOOL.NET\n\n"));
  EXPECT_NE(std::string::npos, out.find("Message 3 of 3\n"));
  EXPECT_NE(std::string::npos, out.find("  Text:    7 bytes at position 1758 of SPOOL.NET\n\nThird\n"));
}

TEST_F(MailListingFixture, DamagedFilesAreDescribedNotFollowed) {
  writeFileBytes(board.mailDir + "/EMAIL.BIN", "short");
  // The first text would start at byte 2 of a 5-byte file and run for 10. The second has offset 0,
  // which lies before the first position because they count from 1. The 7 bytes of "partial" are
  // too few for a header.
  writeFileBytes(board.mailDir + "/EMAIL.DAT",
                 header(kSysop, kChecker, "Past the end", kStamp, 3, 10) +
                     header(kSysop, kChecker, "Offset zero", kStamp, 0, 1) + "partial");
  // The header claims its text ends at 582 + 1000 = 1582, but the file holds 585 bytes. A spool
  // header is found by stepping over the text before it, so the walk cannot go on from here.
  std::string spool = header(kSysop, kChecker, "Too long", kStamp, 582, 1000) + "abc";
  writeFileBytes(board.dataDir + "/SPOOL.NET", spool);
  std::string out = list(MailOutput::Plain);
  EXPECT_NE(std::string::npos, out.find("Local mail (EMAIL.DAT): 2 messages\n"
                                        "  (7 bytes after the last whole header)\n"));
  EXPECT_NE(std::string::npos, out.find("  Text:    10 bytes at position 3 of EMAIL.BIN, outside its 5 bytes: not shown\n"));
  EXPECT_NE(std::string::npos, out.find("  Text:    1 bytes at position 0 of EMAIL.BIN, outside its 5 bytes: not shown\n"));
  EXPECT_NE(std::string::npos, out.find("Network mail (SPOOL.NET): 1 message\n"
                                        "  (the message at position 0 does not say where the next one starts; "
                                        "later messages not shown)\n"));
}

TEST_F(MailListingFixture, HostTextNeverReachesTheOutputAsControlBytes) {
  // Holds a window title sequence, a screen clear, a backspace and a Ctrl-Z. The literal is split
  // before "end" because the "e" would otherwise be read as part of the hex escape.
  std::string text = "\x1b]0;owned\x07\x1b[2J\x08\x1a" "end\r\n";
  writeFileBytes(board.mailDir + "/EMAIL.BIN", text);
  writeFileBytes(board.mailDir + "/EMAIL.DAT",
                 header({"\x1b[31mX", 1, "1701", 1}, kChecker, "\x1b[5m", kStamp, 1, int32_t(text.size())));
  // Raw is left out because it gives the text's bytes as they are stored.
  for (MailOutput mode : {MailOutput::Plain, MailOutput::Colour}) {
    std::string out = list(mode);
    // Only the colour mode's own SGR sequences may hold an ESC.
    std::string stripped;
    for (size_t i = 0; i < out.size(); ++i) {
      // In plain mode nothing is skipped, so an ESC stays in stripped and fails the check on
      // control bytes below.
      if (out.compare(i, 2, "\x1b[") == 0 && mode == MailOutput::Colour) {
        size_t m = out.find('m', i);
        std::string seq = out.substr(i + 2, m - i - 2);
        // The listing's own sequences start with a reset, as in "0;94;40". A host sequence let
        // through, such as the "31" in the sender's name, would fail here.
        EXPECT_TRUE(seq == "0" || seq.rfind("0;", 0) == 0) << seq;
        // The loop's own increment then steps past the "m".
        i = m;
        continue;
      }
      stripped += out[i];
    }
    // The cast keeps bytes of 0x80 and above from counting as negative where char is signed.
    for (char c : stripped) EXPECT_TRUE(c == '\n' || uint8_t(c) >= 0x20) << int(c);
    EXPECT_NE(std::string::npos, stripped.find("end\n"));  // a Ctrl-Z is shown, it ends nothing
  }
}

// A text shown as a whole: split into stored lines, each line coded on its
// own with the pen carried over.
namespace {

// The reference the listing is held to. Raw text gains a newline only when it is not empty and
// lacks one at its end. For the other modes one pen serves all the lines, so a colour set on one
// line is still in force on the next.
std::string wholeTextShown(const std::string& text, MailOutput out) {
  if (out == MailOutput::Raw) return text.empty() || text.back() == '\n' ? text : text + "\n";
  ColourPen pen{out == MailOutput::Colour, 7, 0};
  std::string s;
  for (std::string_view line : storedLines(text)) s += codedLineText(line, pen) + "\n";
  return s;
}

}  // namespace

// Texts read in small blocks show exactly as when read whole, whatever a
// block's end cuts: a CR from its LF, a colour mark from its code, a line.
TEST_F(MailListingFixture, TextsReadInBlocksShowAsWhenReadWhole) {
  const std::string texts[] = {
      "",
      "no line end",
      "\n",
      "a\r\nb\r\n",
      "cr at the end\r",
      "lone cr\r inside\r\r\n",
      "\x03" "4red\x03" "1blue\r\nstill blue\n\n\x03" "7back",
      "mark at line end\x03\r\nmark before cr\x03\rX\n",
      "\x03\x03\x03" "a\x03",
      "\x03",
      "\x03\r",
      "long " + std::string(50, 'x') + "\x03" "B" + std::string(40, 'y') + "\r\n\x1a\r",
  };
  std::string bin = "-";
  std::string dat;
  const MailOutput modes[] = {MailOutput::Plain, MailOutput::Colour, MailOutput::Raw};
  for (const std::string& t : texts) {
    dat += header(kSysop, kChecker, "T", kStamp, int32_t(bin.size()), int32_t(t.size()));
    bin += t;
  }
  writeFileBytes(board.mailDir + "/EMAIL.BIN", bin);
  writeFileBytes(board.mailDir + "/EMAIL.DAT", dat);
  // The same messages again in the spool.
  std::string spool;
  for (const std::string& t : texts)
    spool += header(kSysop, kChecker, "T", kStamp, int32_t(spool.size() + 582), int32_t(t.size())) + t;
  writeFileBytes(board.dataDir + "/SPOOL.NET", spool);

  for (int k = 0; k < 3; ++k) {
    std::string whole = list(modes[k]);
    for (const std::string& t : texts) {
      // The two newlines tie the text to the blank line under its heading, so a match cannot begin
      // in the middle of a line.
      std::string shown = "\n\n" + wholeTextShown(t, modes[k]);
      EXPECT_NE(std::string::npos, whole.find(shown)) << k << " " << testing::PrintToString(t);
    }
    // Blocks of 1 part every pair of bytes; 2, 3 and 5 move the cuts to other places, and 64 falls
    // inside the long line. Comparing with the whole listing also covers the headings.
    for (size_t block : {1, 2, 3, 5, 64})
      EXPECT_EQ(whole, list(modes[k], block)) << "mode " << k << ", blocks of " << block;
  }
}

}  // namespace twin
