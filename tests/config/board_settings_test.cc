/*
 * Checks how the text of a settings file becomes a BoardSettings and a list of twit actions.
 * splitConfigLines drops the comments, splitKeyValue cuts a line at its equals sign, and
 * applyConfigLines sets the fields that the chosen reader, Checker or Lister, knows. A bad number
 * there surfaces as a stopped run with a message on the console. parseTwitActions works on the
 * same split lines but reports a bad number through badLine, where 0 means none.
 */
#include "config/board_settings.h"

#include <gtest/gtest.h>

#include "frame/settings_screen.h"
#include "kit/fatal_display.h"
#include "support/console_rows.h"

namespace twin {

namespace {

struct ConfigFixture : ::testing::Test {
  Console con = makeConsole(OutputMode::Plain, -1);
  // Starts from a default BoardSettings, so a key that is not in the file keeps its default. A
  // ConfigFailure is handed to stopForSettings, which the tests below expect to end in RunStop
  // with the message on row 12.
  BoardSettings apply(const std::string& file, ConfigReader reader = ConfigReader::Checker) {
    BoardSettings c;
    try {
      applyConfigLines(reader, splitConfigLines(file), c);
    } catch (const ConfigFailure& f) {
      stopForSettings(con, f, 8);
    }
    return c;
  }
  std::string row12() { return trimTrailing(rowBytes(con, 12)); }
};

}  // namespace

TEST(ConfigSplit, LinesCommentsAndLineEnds) {
  ConfigLines lines = splitConfigLines(";comment\r\nA=1\r\n\r\n  ;x\nB=2\nlast");
  ASSERT_EQ(5u, lines.size());
  EXPECT_EQ("A=1", lines[0]);
  EXPECT_EQ("", lines[1]);
  EXPECT_EQ("  ;x", lines[2]);  // leading spaces: not a comment
  EXPECT_EQ("B=2", lines[3]);   // bare LF loses nothing
  EXPECT_EQ("last", lines[4]);  // last line without a line end
  EXPECT_TRUE(splitConfigLines("").empty());
  // A final line end closes the last line and does not start an empty one.
  EXPECT_EQ(1u, splitConfigLines("A\r\n").size());
}

TEST(ConfigSplit, KeyAndValue) {
  // The key keeps its equals sign, and only the outer spaces of the line go. A space after the
  // sign stays in the value, and one before it makes a different key, which is why neither form of
  // NO switches handles off below.
  KeyValue kv = splitKeyValue("  handles= no  ");
  EXPECT_EQ("HANDLES=", kv.key);
  EXPECT_EQ(" NO", kv.value);
  EXPECT_EQ("", splitKeyValue("no equals sign").key);
  EXPECT_EQ("HANDLES =", splitKeyValue("HANDLES =NO").key);
}

TEST_F(ConfigFixture, SwitchesTakeNoOnlyWhenExact) {
  struct Case {
    const char* line;
    bool checkHandles;
  } cases[] = {
      {"HANDLES=NO", false}, {"handles=no", false}, {"HANDLES=NO   ", false},
      {"HANDLES= NO", true}, {"HANDLES =NO", true}, {"HANDLES=", true},
      {"HANDLES=NOPE", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.checkHandles, apply(c.line).checkHandles);
  }
}

TEST_F(ConfigFixture, NumbersAndLastOccurrenceWins) {
  BoardSettings c = apply(
      "TWITHANDLES=   3\r\nRESTRICT=$10\r\nTWITPHONE=1\r\nTWITPHONE=2\r\nTWITEXEMPTSL=65537\r\n"
      "TWITNAMES=-4\r\nTWITPASSWORDS=5\r\nTWITALL=YES\r\n");
  EXPECT_EQ(3, c.twitHandles);
  EXPECT_EQ(16, c.restrictThreshold);
  EXPECT_EQ(2, c.twitPhone);
  // The level is kept in 16 signed bits: 65537 - 65536 = 1, and 32768 wraps to -32768 below.
  EXPECT_EQ(1, c.twitExemptLevel);
  EXPECT_EQ(-4, c.twitNames);
  EXPECT_EQ(5, c.twitPasswords);
  EXPECT_TRUE(c.twitAll);
  EXPECT_FALSE(apply("TWITALL=NO").twitAll);
  EXPECT_EQ(-32768, apply("TWITEXEMPTSL=32768").twitExemptLevel);
}

TEST_F(ConfigFixture, SysopMailOnlyValues) {
  // The two flags are independent: NO turns useMailingList on while sysopMailOnly stays off, and
  // an unknown word leaves both off.
  struct Case {
    const char* value;
    bool sysopMailOnly = false, useMailingList = false;
  } cases[] = {{.value = "YES", .sysopMailOnly = true},
               {.value = "LIST", .sysopMailOnly = true, .useMailingList = true},
               {.value = "NO", .useMailingList = true},
               {.value = "MAYBE"}};
  for (const Case& c : cases) {
    BoardSettings cfg = apply(std::string("SYSOPMAILONLY=") + c.value);
    EXPECT_EQ(c.sysopMailOnly, cfg.sysopMailOnly) << c.value;
    EXPECT_EQ(c.useMailingList, cfg.useMailingList) << c.value;
  }
}

TEST_F(ConfigFixture, AllowPhoneFillsTwentyFiveSlots) {
  std::string file = "ALLOWPHONE=123456789012345\r\n";
  // This makes 26 lines for 25 slots: the first number, of 15 digits, is cut to 12, and 555-26
  // finds no slot and is dropped.
  for (int i = 2; i <= 26; ++i) file += "ALLOWPHONE=555-" + std::to_string(i) + "\r\n";
  BoardSettings c = apply(file);
  EXPECT_EQ("123456789012", c.allowedPhones[0]);
  EXPECT_EQ("555-25", c.allowedPhones[24]);
  EXPECT_EQ(25, c.allowedPhoneCount);
}

TEST_F(ConfigFixture, BadNumberShowsNumericFormatError) {
  struct Case {
    const char* line;
    const char* shown;
  } cases[] = {
      {"TWITHANDLES=", "*** Error: Numeric Format Incorrect at position 1 ()"},
      {"restrict=12x", "*** Error: Numeric Format Incorrect at position 3 (12X)"},
      {"TWITPHONE=99999999999", "*** Error: Numeric Format Incorrect at position 10 (99999999999)"},
  };
  for (const Case& c : cases) {
    // A new console for each case, so that a message left by the previous one cannot pass for this
    // one's.
    con = makeConsole(OutputMode::Plain, -1);
    EXPECT_THROW(apply(c.line), RunStop) << c.line;
    EXPECT_EQ(c.shown, row12());
  }
}

TEST_F(ConfigFixture, ListerTakesItsSixKeysOnly) {
  // TWITHANDLES=abc would stop the checker; the lister does not read that key, so the bad number
  // goes unnoticed and the default -1 stays.
  BoardSettings c = apply("TWITHANDLES=abc\r\nNAMES=NO\r\nSYSOPMAILONLY=YES\r\nALLOWPHONE=555-1\r\nRESTRICT=2",
                          ConfigReader::Lister);
  EXPECT_FALSE(c.checkNames);
  EXPECT_EQ(1, c.allowedPhoneCount);  // for its RESTRICT.CBV lines only
  EXPECT_EQ("555-1", c.allowedPhones[0]);
  EXPECT_EQ(-1, c.twitHandles);
  EXPECT_FALSE(c.sysopMailOnly);
  EXPECT_EQ(2, c.restrictThreshold);
  EXPECT_THROW(apply("RESTRICT=x", ConfigReader::Lister), RunStop);
}

TEST(TwitActionParse, SetLinesBecomeActionsInFileOrder) {
  using Field = TwitAction::Field;
  // Only four lines become actions. SETEXTRA9 and "SET TWITSL" are no known keys, and the later
  // flag lines have a space, a digit or nothing where the letter must follow the equals sign;
  // these are skipped without setting badLine.
  TwitParse p = parseTwitActions(splitConfigLines(
      "SETTWITSL=70000\r\nTWITPHONE=1\r\nsettwitcredits= -5  \r\nSETEXTRA3=  abCd  \r\n"
      "SETEXTRA9=x\r\nSETTWITFLAGON=t\r\nSETTWITFLAGOFF= C\r\nSETTWITFLAGON=1\r\nSETTWITFLAGOFF=\r\n"
      "SET TWITSL=x\r\n"));
  EXPECT_EQ(0, p.badLine);
  ASSERT_EQ(4u, p.actions.size());
  EXPECT_EQ(Field::SecurityLevel, p.actions[0].field);
  EXPECT_EQ(int16_t(70000 & 0xFFFF), p.actions[0].number);  // the low 16 bits, signed
  EXPECT_EQ(Field::Credits, p.actions[1].field);
  EXPECT_EQ(-5, p.actions[1].number);
  EXPECT_EQ(Field::Extra, p.actions[2].field);
  EXPECT_EQ(3, p.actions[2].extra);
  EXPECT_EQ("  abCd  ", p.actions[2].text);  // as written: case kept, nothing trimmed
  EXPECT_EQ(Field::FlagOn, p.actions[3].field);
  EXPECT_EQ('T', p.actions[3].letter);
}

TEST(TwitActionParse, BadNumberNamesTheKeptLine) {
  // Blank lines do count: in the third case the empty line is 1 and SETTWITCREDITS=5x is 3. The
  // last number is one above the largest signed 32-bit value.
  struct Case {
    const char* file;
    int32_t badLine;
  } cases[] = {
      {";comment\r\nA=1\r\nB=2\r\nC=3\r\nSETTWITSL=abc\r\n", 4},  // comments are not counted
      {"SETTWITCREDITS=\r\n", 1},
      {"\r\nSETTWITSL=1\r\nSETTWITCREDITS=5x\r\nSETTWITSL=y\r\n", 3},  // the first bad line
      {"SETTWITCREDITS=2147483648\r\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(c.badLine, parseTwitActions(splitConfigLines(c.file)).badLine);
  }
}

}  // namespace twin
