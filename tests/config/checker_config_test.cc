/*
 * Checks how settings text fills a CheckerConfig and how the SET lines change a user record. The
 * lines from splitConfigLines go to applyConfigLines, which takes the console and itself stops the
 * run on a bad number, leaving its message on row 12. applyTwitValues takes the same kind of lines
 * but writes straight into the bytes of a UserRecord, so its tests compare the record before and
 * after.
 */
#include "config/checker_config.h"

#include <gtest/gtest.h>

#include "kit/fatal_display.h"

namespace twin {

namespace {

struct ConfigFixture : ::testing::Test {
  Console con = makeConsole(OutputMode::Plain, -1);
  // Each call begins with a fresh CheckerConfig but shares the console, so row12 shows the message
  // of the latest stop.
  CheckerConfig apply(const std::string& file, ConfigReader reader = ConfigReader::Checker) {
    CheckerConfig c;
    applyConfigLines(con, reader, splitConfigLines(file), c);
    return c;
  }
  std::string row12() { return trimTrailing(rowBytes(con, 12)); }
};

}  // namespace

TEST(ConfigSplit, LinesCommentsAndLineEnds) {
  // Six lines go in and five stay: the blank line is kept, and since error messages number the
  // kept lines, it counts there too.
  ConfigLines lines = splitConfigLines(";comment\r\nA=1\r\n\r\n  ;x\nB=2\nlast");
  ASSERT_EQ(5u, lines.size());
  EXPECT_EQ("A=1", lines[0]);
  EXPECT_EQ("", lines[1]);
  EXPECT_EQ("  ;x", lines[2]);  // leading spaces: not a comment
  EXPECT_EQ("B=2", lines[3]);   // bare LF loses nothing
  EXPECT_EQ("last", lines[4]);  // last line without a line end
  EXPECT_TRUE(splitConfigLines("").empty());
  EXPECT_EQ(1u, splitConfigLines("A\r\n").size());
}

TEST(ConfigSplit, KeyAndValue) {
  KeyValue kv = splitKeyValue("  handles= no  ");
  EXPECT_EQ("HANDLES=", kv.key);
  EXPECT_EQ(" NO", kv.value);
  // A line without an equals sign yields an empty key.
  EXPECT_EQ("", splitKeyValue("no equals sign").key);
  EXPECT_EQ("HANDLES =", splitKeyValue("HANDLES =NO").key);
}

// Trailing spaces are trimmed with the line, so "NO   " still counts as NO; any other difference
// leaves the check on.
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
  // Numbers may have leading spaces, and $ marks hexadecimal, so $10 is 16. Of the two TWITPHONE
  // lines the later one, 2, stays.
  CheckerConfig c = apply(
      "TWITHANDLES=   3\r\nRESTRICT=$10\r\nTWITPHONE=1\r\nTWITPHONE=2\r\nTWITEXEMPTSL=65537\r\n"
      "TWITNAMES=-4\r\nTWITPASSWORDS=5\r\nTWITALL=YES\r\n");
  EXPECT_EQ(3, c.twitHandles);
  EXPECT_EQ(16, c.restrictThreshold);
  EXPECT_EQ(2, c.twitPhone);
  EXPECT_EQ(1, c.twitExemptLevel);
  EXPECT_EQ(-4, c.twitNames);
  EXPECT_EQ(5, c.twitPasswords);
  EXPECT_TRUE(c.twitAll);
  EXPECT_FALSE(apply("TWITALL=NO").twitAll);
  EXPECT_EQ(-32768, apply("TWITEXEMPTSL=32768").twitExemptLevel);
}

TEST_F(ConfigFixture, Defaults) {
  CheckerConfig c = apply("");
  EXPECT_TRUE(c.checkHandles && c.checkNames && c.checkPhones && c.checkPasswords);
  EXPECT_EQ(-1, c.restrictThreshold);
  EXPECT_EQ(-1, c.twitHandles);
  EXPECT_EQ(32767, c.twitExemptLevel);
  EXPECT_FALSE(c.twitAll || c.sysopMailOnly || c.useMailingList);
  // An unused phone slot holds 12 spaces, not an empty string.
  EXPECT_EQ(std::string(12, ' '), c.allowedPhones[24]);
}

TEST_F(ConfigFixture, SysopMailOnlyValues) {
  struct Case {
    const char* value;
    bool sysopMailOnly, useMailingList;
  } cases[] = {{"YES", true, false}, {"LIST", true, true}, {"NO", false, true}, {"MAYBE", false, false}};
  for (const Case& c : cases) {
    CheckerConfig cfg = apply(std::string("SYSOPMAILONLY=") + c.value);
    EXPECT_EQ(c.sysopMailOnly, cfg.sysopMailOnly) << c.value;
    EXPECT_EQ(c.useMailingList, cfg.useMailingList) << c.value;
  }
}

TEST_F(ConfigFixture, AllowPhoneFillsTwentyFiveSlots) {
  std::string file = "ALLOWPHONE=123456789012345\r\n";
  // Numbers 2 to 26 follow the first line, so slot 24 gets 555-25 and the count stops at 25.
  for (int i = 2; i <= 26; ++i) file += "ALLOWPHONE=555-" + std::to_string(i) + "\r\n";
  CheckerConfig c = apply(file);
  EXPECT_EQ("123456789012", c.allowedPhones[0]);
  EXPECT_EQ("555-25", c.allowedPhones[24]);
  EXPECT_EQ(25, c.allowedPhoneCount);
}

TEST_F(ConfigFixture, BadNumberShowsNumericFormatError) {
  // The position is that of the first wrong character, counted from 1, and the value is shown in
  // upper case. For the eleven nines it is 10, because nine of them still fit in a signed 32-bit
  // number and the tenth does not.
  struct Case {
    const char* line;
    const char* shown;
  } cases[] = {
      {"TWITHANDLES=", "*** Error: Numeric Format Incorrect at position 1 ()"},
      {"restrict=12x", "*** Error: Numeric Format Incorrect at position 3 (12X)"},
      {"TWITPHONE=99999999999", "*** Error: Numeric Format Incorrect at position 10 (99999999999)"},
  };
  for (const Case& c : cases) {
    con = makeConsole(OutputMode::Plain, -1);
    EXPECT_THROW(apply(c.line), RunStop) << c.line;
    EXPECT_EQ(c.shown, row12());
  }
}

TEST_F(ConfigFixture, ListerTakesFiveKeysOnly) {
  // The lister passes over TWITHANDLES=abc without an error, yet RESTRICT=x still stops it, since
  // that key is one of its own.
  CheckerConfig c = apply("TWITHANDLES=abc\r\nNAMES=NO\r\nSYSOPMAILONLY=YES\r\nRESTRICT=2", ConfigReader::Lister);
  EXPECT_FALSE(c.checkNames);
  EXPECT_EQ(-1, c.twitHandles);
  EXPECT_FALSE(c.sysopMailOnly);
  EXPECT_EQ(2, c.restrictThreshold);
  EXPECT_THROW(apply("RESTRICT=x", ConfigReader::Lister), RunStop);
}

struct TwitValuesFixture : ConfigFixture {
  UserRecord rec;
  TwitValuesFixture() {
    // Neighbouring bytes get different values (7, 38, 69 and so on), so a write outside the
    // intended fields is likely to show up.
    for (size_t i = 0; i < rec.bytes.size(); ++i) rec.bytes[i] = uint8_t(i * 31 + 7);
    // Blanks the flags, because the pattern above would leave arbitrary bytes where the test
    // expects spaces.
    setField(rec.bytes, userField::Flags, "");
  }
  void twit(const std::string& file) { applyTwitValues(con, splitConfigLines(file), rec); }
};

TEST_F(TwitValuesFixture, SetKeysChangeOnlyTheirFields) {
  UserRecord before = rec;
  // Flag lines act in file order: B is set and then cleared again, and x counts as X. " C" and "1"
  // do not begin with a letter, so they change nothing.
  twit("SETTWITSL=70000\r\nSETTWITCREDITS=-5\r\nSETEXTRA1=abCd\r\nSETEXTRA8=123456789012345\r\n"
       "SETTWITFLAGON=x\r\nSETTWITFLAGON=B\r\nSETTWITFLAGOFF=B\r\nSETTWITFLAGON= C\r\nSETTWITFLAGON=1\r\n");
  EXPECT_EQ(int16_t(70000 & 0xFFFF), securityLevel(rec));
  EXPECT_EQ(-5, getInt32(rec.bytes, userField::Credits));
  EXPECT_EQ("abCd        ", wholeField(rec.bytes, userField::Extra(1)));
  EXPECT_EQ("123456789012", wholeField(rec.bytes, userField::Extra(8)));
  // The field has 26 places, one per letter: X is the 24th, hence 23 spaces before it and two
  // after.
  EXPECT_EQ(std::string(23, ' ') + "X  ", wholeField(rec.bytes, userField::Flags));
  for (size_t i = 0; i < rec.bytes.size(); ++i) {
    // The byte ranges the SET lines may touch: 26 for the flags, 2 for the level, 12 each for
    // extras 1 and 8, and 4 for the credits. Extra 8 starts seven slots after extra 1: 406 + 7 *
    // 12 = 490. A change of the record layout must be followed here.
    bool named = (i >= 343 && i < 369) || (i >= 373 && i < 375) || (i >= 406 && i < 418) ||
                 (i >= 490 && i < 502) || (i >= 852 && i < 856);
    if (!named) {
      ASSERT_EQ(before.bytes[i], rec.bytes[i]) << "byte " << i;
    }
  }
}

TEST_F(TwitValuesFixture, BadNumberNamesTheKeptLine) {
  EXPECT_THROW(twit(";comment\r\nA=1\r\nB=2\r\nC=3\r\nSETTWITSL=abc\r\n"), RunStop);
  EXPECT_EQ("*** Error: Numeric format incorrect on line #4 of TWINWARD.CFG", row12());
}

}  // namespace twin
