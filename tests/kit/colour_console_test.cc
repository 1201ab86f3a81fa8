/*
 * Checks text in which byte 0x03 and the code character after it choose a colour from colourTable
 * and take no cell. The tests write to a blank console and read back characters, attributes and
 * the cursor, with rows and columns counted from 1. The fatal displays put their message on row 12
 * and then throw RunStop, which carries the exit code and the message that errorLine turns into
 * plain text for standard error.
 */
#include "kit/colour_console.h"

#include <gtest/gtest.h>

#include "kit/fatal_display.h"
#include "support/console_rows.h"

namespace twin {

namespace {

Console blankConsole() {
  Console con = makeConsole(OutputMode::Plain, -1);
  clearScreen(con);
  return con;
}

// Background in the high four bits, foreground in the low four: attr(15, 1) is 31.
uint8_t attr(uint8_t fg, uint8_t bg) { return uint8_t(bg * 16 + fg); }

}  // namespace

TEST(ColourTable, MatchesTheGridAndNotes) {
  const ColourTable& t = colourTable();
  struct Entry {
    // An int, so that codes above 0x7F stay positive as an index; a signed char would not.
    int code, fg, bg;
  } cases[] = {
      {'0', 7, 0},   {'1', 11, 0},  {'2', 14, 0},  {'3', 5, 0},   {'4', 15, 1},  {'5', 10, 0},
      {'6', 12, 0},  {'7', 9, 0},   {'8', 6, 0},   {'9', 3, 0},   {':', 7, 0},   {'@', 12, 0},
      {'A', 2, 0},   {'B', 13, 0},  {'C', 15, 4},  {'J', 14, 1},  {'R', 15, 7},  {'U', 15, 0},
      {'Z', 15, 3},  {'[', 8, 0},   {'`', 13, 0},  {'-', 8, 0},   {'&', 15, 4},  {'%', 0, 0},
      {0x03, 0, 4},  {0x0E, 4, 6},  {0x1B, 0, 7},  {0xC1, 8, 0},  {0xC7, 11, 0}, {0xCC, 15, 4},
      {0xD2, 15, 7}, {0x7E, 15, 0}, {0xBF, 15, 0}, {0xE0, 15, 0}, {0xFF, 15, 0}, {'a', 15, 0},
  };
  for (const Entry& e : cases) {
    SCOPED_TRACE(e.code);
    EXPECT_EQ(e.fg, t[size_t(e.code)].fg);
    EXPECT_EQ(e.bg, t[size_t(e.code)].bg);
  }
}

TEST(ColourWriter, CodesSelectColoursAndPrintNothing) {
  // Marks are taken in pairs: of three marks and a 1, the first two choose 0 on 4, then the third
  // with the 1 chooses 11 on 0. Literals are split after \x03 where a hex digit follows, which
  // would otherwise join the escape.
  struct Case {
    std::string text;
    std::string shown;
    uint8_t lastAttr;  // attribute of the last character shown
  } cases[] = {
      {"\x03" "7abc", "abc", attr(9, 0)},
      {"\x03" "bX", "X", attr(13, 0)},        // lower-case b as B
      {"\x03" "aX", "X", attr(2, 0)},         // lower-case a as A
      {"\x03\x03X", "X", attr(0, 4)},         // 0x03 as code character
      {"\x03\x03\x03" "1X", "X", attr(11, 0)},
      {"\x03~X", "X", attr(15, 0)},
  };
  for (const Case& c : cases) {
    Console con = blankConsole();
    writeCoded(con, c.text);
    EXPECT_EQ(c.shown, rowBytes(con, 1).substr(0, c.shown.size()));
    // The cell after the text must be blank, so no code character has slipped through.
    EXPECT_EQ(' ', rowBytes(con, 1)[c.shown.size()]);
    EXPECT_EQ(c.lastAttr, cellAt(con, 1, int(c.shown.size())).attr);
  }
}

TEST(ColourWriter, VisibleLength) {
  EXPECT_EQ(1, visibleLength("\x03\x03X"));
  // Counts 3 although writeCoded shows only the X; codedCells is the count that follows the
  // cursor.
  EXPECT_EQ(3, visibleLength("\x03\x03\x03" "1X"));
  EXPECT_EQ(25, visibleLength("\x03" "2 \xf9 \x03UProcessed SysPaths.Cfg"));
  EXPECT_EQ(0, visibleLength("\x03"));
  EXPECT_EQ(0, visibleLength(""));
}

// The count agrees with where writeCoded leaves the cursor, also where
// visibleLength's rule differs (runs of three marks, a lone mark at the end).
TEST(ColourWriter, CodedCellsCountWhatWriteCodedWrites) {
  for (const char* text : {"", "abc", "\x03" "7abc", "\x03\x03X", "\x03\x03\x03" "1X", "\x03\x03\x03",
                           "ab\x03", "\x03" "2 \xf9 \x03UProcessed SysPaths.Cfg", "\x03-\xc4\xc4 \x03"}) {
    Console con = blankConsole();
    writeCoded(con, text);
    // The cursor starts in column 1, so col - 1 is the number of cells written. This holds because
    // each text is shorter than a row.
    EXPECT_EQ(size_t(con.col - 1), codedCells(text)) << text;
  }
}

TEST(ColourWriter, LineAndPositionedWritesResetColours) {
  Console con = blankConsole();
  writeCodedLine(con, "\x03" "6red");
  EXPECT_EQ(2, con.row);
  EXPECT_EQ(1, con.col);
  writeCoded(con, "x");
  EXPECT_EQ(attr(7, 0), cellAt(con, 2, 1).attr);

  // Parks the cursor elsewhere, to show that writeCodedAt puts it back afterwards.
  moveCursor(con, 20, 10);
  writeCodedAt(con, 5, 3, "\x03" "2hi");
  EXPECT_EQ(20, con.row);
  EXPECT_EQ(10, con.col);
  EXPECT_EQ("hi", rowBytes(con, 5).substr(2, 2));
  EXPECT_EQ(7, con.fg);
  EXPECT_EQ(0, con.bg);
}

TEST(ColourWriter, MarkAtTheEndWritesNothing) {
  Console con = blankConsole();
  writeCoded(con, "ab\x03");
  EXPECT_EQ(3, con.col);
}

TEST(ColourWriter, FullTextIsWritten) {
  Console con = blankConsole();
  writeCoded(con, std::string(255, 'z'));
  // 255 characters fill three rows of 80 and 15 cells of the fourth, leaving the cursor in column
  // 16.
  EXPECT_EQ(4, con.row);
  EXPECT_EQ(16, con.col);
}

TEST(FatalDisplays, FatalErrorAtRow12) {
  Console con = blankConsole();
  EXPECT_THROW(fatalError(con, "Inactive account."), RunStop);
  EXPECT_EQ("*** Error: Inactive account.", trimTrailing(rowBytes(con, 12)));
  // fatalError ends its line, while numericFormatError leaves the cursor on row 12.
  EXPECT_EQ(13, con.row);
}

TEST(FatalDisplays, NumericFormatMarksTheCharacter) {
  Console con = blankConsole();
  try {
    numericFormatError(con, "12ab3", 3);
    FAIL();
  } catch (const RunStop& s) {
    EXPECT_EQ(2, s.exitCode);
    EXPECT_EQ("twinward: Numeric Format Incorrect at position 3 (12ab3)\n", errorLine("twinward", s.message));
  }
  std::string row = trimTrailing(rowBytes(con, 12));
  EXPECT_EQ("*** Error: Numeric Format Incorrect at position 3 (12ab3)", row);
  // An index from 0, while columns count from 1: the bracket is in column open + 1 and the "1" in
  // open + 2. Position 3 is the "a", the one character in colour 14.
  size_t open = row.find('(');
  EXPECT_EQ(attr(7, 0), cellAt(con, 12, int(open) + 2).attr);      // "1"
  EXPECT_EQ(attr(14, 0), cellAt(con, 12, int(open) + 4).attr);     // "a"
  EXPECT_EQ(attr(7, 0), cellAt(con, 12, int(open) + 5).attr);      // "b"
  EXPECT_EQ(attr(8, 0), cellAt(con, 12, int(open) + 7).attr);      // ")"
  EXPECT_EQ(12, con.row);  // no line end
}

// The standard-error line: the message as shown, without colour codes, and
// nothing a terminal could take for a control.
TEST(FatalDisplays, ErrorLineOfAMessage) {
  // Colour codes vanish, a lone mark at the end included, and control bytes and stray high bytes
  // become "?". The UTF-8 pair \xc3\xa9 passes unchanged. An empty program name leaves out the
  // prefix and its colon.
  struct Case {
    const char* program;
    std::string message;
    std::string line;
  } cases[] = {
      {"twinroll", "Nothing to do!", "twinroll: Nothing to do!\n"},
      {"twinward", "\x03" "6Network #1\x03" "- in \x03", "twinward: Network #1 in \n"},
      {"twinward", "Not Found in D:\\D\x1b[5m\x9b\x07\xc4", "twinward: Not Found in D:\\D?[5m???\n"},
      {"", "I/O error 5 (Input/output error) reading /b\xc3\xa9", "I/O error 5 (Input/output error) reading /b\xc3\xa9\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.line, errorLine(c.program, c.message)) << c.message;
}

TEST(FatalDisplays, InactiveAccountIsANormalEnd) {
  Console con = blankConsole();
  try {
    nothingToCheck(con, "Inactive account.");
    FAIL();
  } catch (const RunStop& s) {
    // The screen looks like that of an error, but the exit code is 0 and the empty message leaves
    // nothing to report.
    EXPECT_EQ(0, s.exitCode);
    EXPECT_EQ("", s.message);
  }
  EXPECT_EQ("*** Error: Inactive account.", trimTrailing(rowBytes(con, 12)));
}

TEST(FatalDisplays, NumericFormatBeyondTheEnd) {
  Console con = blankConsole();
  // Position 2 lies past the one character, as parseNumber reports for a lone sign, so there is no
  // character to mark.
  EXPECT_THROW(numericFormatError(con, "-", 2), RunStop);
  EXPECT_EQ("*** Error: Numeric Format Incorrect at position 2 (-)", trimTrailing(rowBytes(con, 12)));
}

}  // namespace twin
