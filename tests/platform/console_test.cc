/*
 * Checks the console from its in-memory screen out to the bytes it sends to a descriptor. Text
 * goes in through putChar and the cursor and colour calls, and the tests read the result from the
 * cells, from plainDump, or from a temporary file that RenderTest hands to the console. In the
 * terminal modes that output is either compared with exact sequences or replayed into VtScreen, a
 * small terminal whose cells must then equal the model's. The last test sets TERM and NO_COLOR and
 * asks which output mode is chosen for a pseudo-terminal and for a pipe.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/console_rows.h"

namespace twin {
namespace {

// The cast keeps bytes above 0x7F in 128..255 where char is signed. Control bytes in s act as they
// do in putChar, so 7, 8, 10 and 13 put no glyph.
void putText(Console& con, const std::string& s) {
  for (char ch : s) putChar(con, static_cast<uint8_t>(ch));
}

// ---- the screen model ----

TEST(ConsoleModel, WrapsAfterColumn80) {
  Console con = makeConsole(OutputMode::Plain);
  putText(con, std::string(80, 'a'));
  // The wrap is taken with the 80th glyph itself, not with the one after it: the cursor already
  // stands on row 2 before 'b' is put.
  EXPECT_EQ(con.row, 2);
  EXPECT_EQ(con.col, 1);
  putChar(con, 'b');
  EXPECT_EQ(cellAt(con, 1, 80).ch, 'a');
  EXPECT_EQ(cellAt(con, 2, 1).ch, 'b');
  EXPECT_EQ(con.col, 2);
}

TEST(ConsoleModel, LineFeedAtBottomScrollsWithCurrentColours) {
  Console con = makeConsole(OutputMode::Plain);
  // Rows 1 to 25 get 'A' to 'Y' in column 1, so after one scroll row 1 must show 'B' and row 24
  // 'Y'.
  for (int r = 1; r <= kScreenRows; ++r) {
    moveCursor(con, r, 1);
    putChar(con, static_cast<uint8_t>('A' + r - 1));
  }
  setColours(con, 14, 1);
  moveCursor(con, 25, 5);
  putChar(con, 10);
  EXPECT_EQ(con.row, 25);
  EXPECT_EQ(con.col, 5);  // line feed keeps the column
  EXPECT_EQ(cellAt(con, 1, 1).ch, 'B');
  EXPECT_EQ(cellAt(con, 24, 1).ch, 'Y');
  for (int c = 1; c <= kScreenCols; ++c) {
    EXPECT_EQ(cellAt(con, 25, c).ch, ' ');
    // An attribute is background * 16 + foreground, here 1 * 16 + 14 = 0x1E.
    EXPECT_EQ(cellAt(con, 25, c).attr, 0x1E);
  }
}

TEST(ConsoleModel, WritingTheLastCellScrollsAtOnce) {
  Console con = makeConsole(OutputMode::Plain);
  moveCursor(con, 1, 1);
  putChar(con, 'T');
  moveCursor(con, 25, 80);
  putChar(con, 'X');
  EXPECT_EQ(con.row, 25);
  EXPECT_EQ(con.col, 1);
  // Filling column 80 of row 25 wraps past the bottom, so the scroll carries 'X' up to row 24 and
  // leaves row 25 blank.
  EXPECT_EQ(cellAt(con, 24, 80).ch, 'X');
  EXPECT_EQ(cellAt(con, 25, 80).ch, ' ');
  EXPECT_EQ(cellAt(con, 1, 1).ch, ' ');  // row 1 scrolled away
}

TEST(ConsoleModel, ControlBytesMoveTheCursorOnly) {
  Console con = makeConsole(OutputMode::Plain);
  putText(con, "abc");
  putChar(con, 8);
  EXPECT_EQ(con.col, 3);
  EXPECT_EQ(cellAt(con, 1, 3).ch, 'c');  // backspace does not erase
  putChar(con, 7);
  EXPECT_EQ(con.col, 3);
  putChar(con, 13);
  EXPECT_EQ(con.col, 1);
  putChar(con, 8);
  EXPECT_EQ(con.col, 1);  // not below column 1
  // The blank fourth cell shows that backspace, bell and carriage return left no glyph behind.
  EXPECT_EQ(rowBytes(con, 1).substr(0, 4), "abc ");
  moveCursor(con, 3, 7);
  endLine(con);
  EXPECT_EQ(con.row, 4);
  EXPECT_EQ(con.col, 1);
}

TEST(ConsoleModel, EveryOtherByteIsAGlyph) {
  Console con = makeConsole(OutputMode::Plain);
  // ESC, tab, form feed and DEL are among the bytes stored unchanged. Each takes one column, so
  // the seven leave the cursor in column 8.
  const uint8_t bytes[] = {0x00, 0x1B, 0x03, 0x09, 0x0C, 0x7F, 0xFF};
  for (uint8_t b : bytes) putChar(con, b);
  for (size_t i = 0; i < sizeof bytes; ++i) {
    EXPECT_EQ(cellAt(con, 1, static_cast<int>(i) + 1).ch, bytes[i]);
  }
  EXPECT_EQ(con.col, static_cast<int>(sizeof bytes) + 1);
}

TEST(ConsoleModel, ClearUsesCurrentColoursAndHomes) {
  Console con = makeConsole(OutputMode::Plain);
  putText(con, "junk");
  // The colours must be set before the clear, since the blank cells take them: 4 * 16 + 15 = 0x4F.
  setColours(con, 15, 4);
  clearScreen(con);
  EXPECT_TRUE(con.cleared);
  EXPECT_EQ(con.row, 1);
  EXPECT_EQ(con.col, 1);
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      ASSERT_EQ(cellAt(con, r, c).ch, ' ');
      ASSERT_EQ(cellAt(con, r, c).attr, 0x4F);
    }
  }
}

TEST(ConsoleModel, MoveCursorClamps) {
  Console con = makeConsole(OutputMode::Plain);
  moveCursor(con, 0, -3);
  EXPECT_EQ(con.row, 1);
  EXPECT_EQ(con.col, 1);
  moveCursor(con, 99, 81);
  EXPECT_EQ(con.row, 25);
  EXPECT_EQ(con.col, 80);
}

// ---- plain dump and glyphs ----

TEST(PlainDump, EmptyScreenGivesNothing) {
  Console con = makeConsole(OutputMode::Plain);
  EXPECT_EQ(plainDump(con), "");
  // A coloured background alone does not make a row count as used, so the dump stays empty.
  setColours(con, 7, 1);
  clearScreen(con);
  EXPECT_EQ(plainDump(con), "");
}

TEST(PlainDump, TrimsTrailingSpacesAndEmptyRowsKeepsInnerOnes) {
  Console con = makeConsole(OutputMode::Plain);
  putText(con, "  one   ");
  // 'a', 'b' and 0xC4 fill columns 78 to 80, hence the 77 leading spaces. Row 2 is kept as an
  // empty line because row 3 below it has text; rows 4 to 6 hold nothing visible and are dropped.
  moveCursor(con, 3, 78);
  putText(con, "ab");
  putChar(con, 0xC4);  // column 80; the cursor wraps to row 4
  putChar(con, 0x00);  // 0x00 and 0xFF show as spaces: rows 4 and 6 stay empty
  moveCursor(con, 6, 1);
  putChar(con, 0xFF);
  EXPECT_EQ(plainDump(con), "  one\n\n" + std::string(77, ' ') + "ab\u2500\n");
}

TEST(PlainDump, FullScreenHas25Lines) {
  Console con = makeConsole(OutputMode::Plain);
  moveCursor(con, 25, 1);
  putChar(con, 'z');
  EXPECT_EQ(plainDump(con), std::string(24, '\n') + "z\n");
}

// Bytes such as 0x07 and 0x0A have a glyph too, although putChar acts on them, because a cell can
// be given any byte directly.
TEST(Glyphs, SpotChecks) {
  struct Case {
    uint8_t byte;
    const char* utf8;
  };
  const Case cases[] = {
      {0x00, " "},
      {0x01, "\u263A"},
      {0x1B, "\u2190"},
      {0x7F, "\u2302"},
      {0xC4, "\u2500"},
      {0xF9, "\u2219"},
      {0xAF, "\u00BB"},
      {0xAE, "\u00AB"},
      {0xFF, " "},
      {'A', "A"},
      {0x07, "\u2022"},
      {0x0A, "\u25D9"},
      {0x9E, "\u20A7"},
      {0xE0, "\u03B1"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(glyphUtf8(c.byte), c.utf8) << "byte " << int(c.byte);
  }
}

// ---- renderers ----

// A console writing to a temporary file, and what was written to it.
class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = std::tmpfile();
    ASSERT_NE(file_, nullptr);
  }
  void TearDown() override {
    // TearDown runs even when SetUp failed, so the file may be null. Closing it also deletes it,
    // as tmpfile promises.
    if (file_ != nullptr) std::fclose(file_);
  }
  int fd() const { return fileno(file_); }
  // Returns everything written so far, from the start. pread takes its own offset and leaves the
  // descriptor's alone, so the console's next write still lands at the end and a test can look
  // between two refreshes.
  std::string written() const {
    std::string s;
    char buf[4096];
    ssize_t n;
    off_t pos = 0;
    while ((n = ::pread(fd(), buf, sizeof buf, pos)) > 0) {
      s.append(buf, static_cast<size_t>(n));
      pos += n;
    }
    return s;
  }
  FILE* file_ = nullptr;
};

struct Csi {
  // The text between "ESC [" and the final byte: "\x1b[1;8H" gives "1;8" and 'H'.
  std::string params;
  char final;
};

// Splits terminal output into CSI sequences; fails on any other control byte.
std::vector<Csi> checkOnlyCsiControls(const std::string& out) {
  std::vector<Csi> seqs;
  // Faults are added without leaving the loop, so one run reports them all; only an unterminated
  // sequence ends the scan. Bytes from 0x80 up pass, being parts of UTF-8 glyphs.
  for (size_t i = 0; i < out.size(); ++i) {
    const auto b = static_cast<unsigned char>(out[i]);
    if (b == '\r' || b == '\n') continue;
    if (b == 0x7F) ADD_FAILURE() << "DEL at " << i;
    if (b >= 0x20) continue;
    if (b != 0x1B || i + 1 >= out.size() || out[i + 1] != '[') {
      ADD_FAILURE() << "control byte " << int(b) << " at " << i;
      continue;
    }
    size_t j = i + 2;
    while (j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';' || out[j] == '?')) ++j;
    if (j >= out.size() || out[j] < 0x40 || out[j] > 0x7E) {
      ADD_FAILURE() << "unterminated CSI at " << i;
      break;
    }
    seqs.push_back({out.substr(i + 2, j - i - 2), out[j]});
    // Resumes after the final byte: for "\x1b[2J" at i = 0, j is 3, the parameters are "2" and the
    // loop goes on at 4.
    i = j;
  }
  return seqs;
}

TEST_F(RenderTest, PlainWritesOnlyTheDumpAtTheEnd) {
  Console con = makeConsole(OutputMode::Plain, fd());
  putText(con, "before");
  clearScreen(con);
  setColours(con, 14, 1);
  putText(con, "hello \x1b\x07!");
  // Even a forced refresh sends nothing in plain mode. "before" is lost to the clear, and the bell
  // leaves no cell, so it is absent from the dump.
  refreshTerminal(con, true);
  EXPECT_EQ(written(), "");
  finishConsole(con);
  EXPECT_EQ(written(), "hello \u2190!\n");
  finishConsole(con);  // shown once only
  EXPECT_EQ(written(), "hello \u2190!\n");
}

TEST_F(RenderTest, AnsiSendsNoForeignControlBytes) {
  Console con = makeConsole(OutputMode::Ansi, fd());
  clearScreen(con);
  setColours(con, 14, 1);
  // The length is given because the text holds a zero byte, which would otherwise end it early.
  // The escape bytes 0x1B and 0x9B must reach the terminal as glyphs, not as the start of a
  // sequence.
  putText(con, std::string("x\x1b[2Jy\x07z\x00w\x9b", 11));
  // Every byte value straight in the model, as no write could put it.
  for (int b = 0; b < 256; ++b) con.cells[static_cast<size_t>(160 + b)] = Cell{static_cast<uint8_t>(b), 0x07};
  // The 256 cells start at index 160, which is row 3, column 1, and end 16 cells into row 6.
  finishConsole(con);
  const std::string out = written();
  EXPECT_EQ(con.term.bytesSent, out.size());
  const std::vector<Csi> seqs = checkOnlyCsiControls(out);
  ASSERT_FALSE(seqs.empty());
  EXPECT_EQ(seqs.front().final, 'J');  // the first refresh after a clear
  // Colour 14 on 1 goes out as 93 and 44, since terminals number the colours in another order than
  // the attributes do. The bell leaves nothing between 'y' and 'z', and the zero byte shows as a
  // space.
  EXPECT_NE(out.find("\x1b[0;93;44mx\u2190[2Jyz w\u00A2"), std::string::npos);
  EXPECT_NE(out.find("\u25D8\u25CB\u25D9"), std::string::npos);  // 8, 9, 10 as glyphs
  // Colours reset, cursor below the last used row (row 6 holds the bytes).
  EXPECT_EQ(out.substr(out.size() - 12), "\x1b[0m\x1b[6;1H\r\n");
}

TEST_F(RenderTest, NoColourSendsNoColourSequences) {
  Console con = makeConsole(OutputMode::AnsiNoColour, fd());
  setColours(con, 10, 2);
  putText(con, "pre");
  endLine(con);
  clearScreen(con);
  setColours(con, 12, 4);
  putText(con, "red on blue");
  moveCursor(con, 10, 1);
  setColours(con, 8, 0);
  putText(con, "grey");
  finishConsole(con);
  const std::string out = written();
  // No sequence may end in 'm', so the closing colour reset is left out in this mode as well.
  for (const Csi& s : checkOnlyCsiControls(out)) {
    EXPECT_NE(s.final, 'm') << "SGR " << s.params;
  }
  EXPECT_NE(out.find("red on blue"), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 9), "\x1b[10;1H\r\n");
}

TEST_F(RenderTest, RefreshSendsOnlyChangedCells) {
  Console con = makeConsole(OutputMode::Ansi, fd());
  clearScreen(con);
  putText(con, "status 10%");
  refreshTerminal(con, true);
  const uint64_t first = con.term.bytesSent;
  // The screen has 25 * 80 = 2000 cells of at least one byte each, plus the sequences around them.
  EXPECT_GT(first, 2000u);  // the full redraw sends every cell
  refreshTerminal(con, true);
  EXPECT_EQ(con.term.bytesSent, first);  // nothing changed, nothing sent

  moveCursor(con, 1, 8);
  putText(con, "20");
  refreshTerminal(con, true);
  // Column 8 changes from '1' to '2' while column 9 keeps its '0'. The terminal's cursor is then
  // at column 9 and the model's at 10, so one more move follows.
  EXPECT_EQ(written().substr(first), "\x1b[1;8H2\x1b[1;10H");  // only the '1' changed

  // A non-forced refresh right after a forced one waits; later it goes.
  const uint64_t before = con.term.bytesSent;
  moveCursor(con, 1, 8);
  putText(con, "30");
  refreshTerminal(con, false);
  EXPECT_EQ(con.term.bytesSent, before);
  // The pause must outlast the interval that holds back unforced refreshes. The changed cell is
  // not lost in the meantime; the later call sends it.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  refreshTerminal(con, false);
  EXPECT_EQ(written().substr(before), "\x1b[1;8H3\x1b[1;10H");
}

// A small VT100 screen: follows what the renderer sends, and fails on
// anything the renderer should never do (scroll, leave the screen, send an
// unknown sequence).
struct VtScreen {
  std::array<std::string, kScreenRows * kScreenCols> glyph;
  std::array<int, kScreenRows * kScreenCols> attr{};
  int row = 1, col = 1;
  // Set after a glyph in column 80: the terminal stays there and wraps only when the next glyph
  // comes, unlike the model, which wraps at once.
  bool pendingWrap = false;
  int curAttr = -1;  // -1: the terminal's own colours

  void feed(const std::string& out) {
    for (size_t i = 0; i < out.size();) {
      const auto b = static_cast<unsigned char>(out[i]);
      if (b == 0x1B) {
        size_t j = i + 2;
        while (j < out.size() && (isdigit(static_cast<unsigned char>(out[j])) || out[j] == ';')) ++j;
        ASSERT_LT(j, out.size());
        csi(out.substr(i + 2, j - i - 2), out[j]);
        i = j + 1;
      } else if (b == '\r' || b == '\n') {
        ADD_FAILURE() << "line end inside the screen";
        ++i;
      } else {
        // The lead byte gives the length of the UTF-8 glyph; 0xE2, as in the line glyph for 0xC4,
        // means three bytes.
        const size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : 3;
        put(out.substr(i, len));
        i += len;
      }
    }
  }
  void csi(const std::string& params, char final) {
    std::vector<int> p;
    size_t start = 0;
    // With <= an empty parameter text still yields one 0, so "\x1b[m" reads as a reset. "0;93;44"
    // gives 0, 93 and 44.
    while (start <= params.size()) {
      size_t end = params.find(';', start);
      if (end == std::string::npos) end = params.size();
      p.push_back(end > start ? std::stoi(params.substr(start, end - start)) : 0);
      start = end + 1;
    }
    pendingWrap = false;
    if (final == 'H') {
      ASSERT_EQ(p.size(), 2u);
      row = p[0];
      col = p[1];
    } else if (final == 'J') {
      ASSERT_EQ(params, "2");
      glyph.fill(" ");
      attr.fill(curAttr);
    } else if (final == 'm') {
      // Maps terminal colour numbers to attribute ones, where red and blue, and so cyan and
      // yellow, change places. For 93 and 44 the result is 6 + 8 = 14 on 1, or 0x1E.
      static const int dos[8] = {0, 4, 2, 6, 1, 5, 3, 7};
      int fg = 7, bg = 0;
      for (int v : p) {
        if (v >= 30 && v <= 37) fg = dos[v - 30];
        else if (v >= 90 && v <= 97) fg = dos[v - 90] + 8;
        else if (v >= 40 && v <= 47) bg = dos[v - 40];
        else ASSERT_EQ(v, 0);
      }
      // A single parameter is taken as the reset. Otherwise the colours start from 7 on 0 and not
      // from the previous ones, so each sequence must state in full what it needs.
      curAttr = p.size() == 1 ? -1 : bg * 16 + fg;
    } else {
      ADD_FAILURE() << "unexpected CSI " << params << final;
    }
  }
  void put(const std::string& g) {
    if (pendingWrap) {
      // A wrap due on row 25 would scroll a real terminal and shift every row away from the model.
      ASSERT_LT(row, kScreenRows) << "the terminal would scroll";
      ++row;
      col = 1;
      pendingWrap = false;
    }
    ASSERT_TRUE(row >= 1 && row <= kScreenRows && col >= 1 && col <= kScreenCols);
    const size_t i = static_cast<size_t>((row - 1) * kScreenCols + col - 1);
    glyph[i] = g;
    attr[i] = curAttr;
    if (col == kScreenCols) pendingWrap = true;
    else ++col;
  }
};

TEST_F(RenderTest, TerminalFollowsTheModelThroughRandomWork) {
  for (OutputMode mode : {OutputMode::Ansi, OutputMode::AnsiNoColour}) {
    // Both modes use the same file. Truncating does not move the write offset, so without the seek
    // the second round would begin after a gap of zero bytes.
    ASSERT_EQ(::ftruncate(fd(), 0), 0);
    ASSERT_EQ(::lseek(fd(), 0, SEEK_SET), 0);
    Console con = makeConsole(mode, fd());
    VtScreen vt;
    // Clearing first ends the streaming of text, whose line ends VtScreen would report as
    // failures.
    clearScreen(con);
    size_t seen = 0;
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
      // The fixed seed makes each run do the same work, so a failing step can be repeated. The low
      // bits of such a generator repeat quickly and are shifted out.
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) % n;
    };
    for (int step = 0; step < 400; ++step) {
      for (int k = next(40); k > 0; --k) {
        switch (next(10)) {
          case 0:
            moveCursor(con, static_cast<int>(next(25)) + 1, static_cast<int>(next(80)) + 1);
            break;
          case 1:
            setColours(con, static_cast<uint8_t>(next(16)), static_cast<uint8_t>(next(8)));
            break;
          case 2:
            if (next(30) == 0) clearScreen(con);
            break;
          default:
            // One byte in three can have any value, control bytes included. The others are 'a' to
            // 'c', so cells are often rewritten with what they already hold, which tests the
            // skipping of unchanged ones.
            putChar(con, static_cast<uint8_t>(next(3) == 0 ? next(256) : 'a' + next(3)));
        }
      }
      refreshTerminal(con, true);
      const std::string out = written();
      // Feeds just the bytes added since the last step, as vt keeps its state between steps.
      vt.feed(out.substr(seen));
      seen = out.size();
      ASSERT_EQ(vt.row, con.row);
      ASSERT_EQ(vt.col, con.col);
      // A forced refresh must leave the terminal's cursor where the model's is, with no wrap
      // outstanding.
      ASSERT_FALSE(vt.pendingWrap);
      for (int r = 1; r <= kScreenRows; ++r) {
        for (int c = 1; c <= kScreenCols; ++c) {
          const size_t i = static_cast<size_t>((r - 1) * kScreenCols + c - 1);
          const Cell& cell = cellAt(con, r, c);
          ASSERT_EQ(vt.glyph[i], glyphUtf8(cell.ch)) << "step " << step << " at " << r << "," << c;
          if (mode == OutputMode::Ansi) {
            ASSERT_EQ(vt.attr[i], cell.attr) << "step " << step << " at " << r << "," << c;
          } else {
            ASSERT_EQ(vt.curAttr, -1);
          }
        }
      }
    }
  }
}

TEST_F(RenderTest, TextBeforeTheFirstClearStreams) {
  Console con = makeConsole(OutputMode::Ansi, fd());
  putText(con, "No path");
  putChar(con, 7);
  putChar(con, 0x1B);
  endLine(con);
  putText(con, std::string(80, '-'));  // wraps in the model: say so
  putText(con, "ab");
  putChar(con, 8);
  refreshTerminal(con, true);  // nothing to add while streaming
  // The bell sends nothing, ESC goes out as its glyph, the model's wrap after 80 dashes becomes an
  // explicit line end, and backspace becomes a cursor move to the left.
  EXPECT_EQ(written(), "No path\u2190\r\n" + std::string(80, '-') + "\r\nab\x1b[D");
  const size_t streamed = written().size();

  moveCursor(con, 5, 1);  // positioned output: the terminal shows the model
  putText(con, "Z");
  finishConsole(con);
  const std::string rest = written().substr(streamed);
  ASSERT_GE(rest.size(), 4u);
  // Once the cursor is positioned, the whole screen is cleared and redrawn from the model, so the
  // text streamed earlier appears again in its place.
  EXPECT_EQ(rest.substr(0, 4), "\x1b[2J");
  EXPECT_NE(rest.find("No path\u2190"), std::string::npos);
  EXPECT_EQ(rest.substr(rest.size() - 12), "\x1b[0m\x1b[5;1H\r\n");
}

TEST_F(RenderTest, StreamedTextEndsItsLineAtFinish) {
  Console con = makeConsole(OutputMode::AnsiNoColour, fd());
  putText(con, "half");
  finishConsole(con);
  // A console that only streamed gets a line end and no cursor positioning, so "half" stays where
  // it was written.
  EXPECT_EQ(written(), "half\r\n");
}

// ---- output mode ----

// Sets or unsets an environment variable for the life of the object.
class EnvSetting {
 public:
  EnvSetting(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied before the change, because setenv may invalidate the pointer getenv
    // gave. An empty optional unsets the variable, while an empty string sets it to nothing; the
    // cases below need both.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~EnvSetting() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, perhaps over a later setting.
  EnvSetting(const EnvSetting&) = delete;
  EnvSetting& operator=(const EnvSetting&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(OutputModeDetect, FromTerminalTermAndNoColor) {
  // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    if (master >= 0) ::close(master);
    GTEST_SKIP() << "no pseudo-terminal";
  }
  const int tty = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(tty, 0);
  struct Case {
    std::optional<std::string> term;
    std::optional<std::string> noColor;
    OutputMode want;
  };
  // "dumb" gives plain output whatever NO_COLOR says, an unset TERM still counts as capable, and
  // an empty NO_COLOR does not turn colours off.
  const Case cases[] = {
      {"xterm", std::nullopt, OutputMode::Ansi},
      {std::nullopt, std::nullopt, OutputMode::Ansi},
      {"dumb", std::nullopt, OutputMode::Plain},
      {"dumb", "1", OutputMode::Plain},
      {"xterm", "1", OutputMode::AnsiNoColour},
      {"xterm", "", OutputMode::Ansi},
  };
  for (const Case& c : cases) {
    EnvSetting term("TERM", c.term);
    EnvSetting noColor("NO_COLOR", c.noColor);
    EXPECT_EQ(detectOutputMode(tty), c.want)
        << "TERM=" << c.term.value_or("(unset)") << " NO_COLOR=" << c.noColor.value_or("(unset)");
  }
  EnvSetting term("TERM", "xterm");
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // A pipe is no terminal, so the output is plain even with a capable TERM.
  EXPECT_EQ(detectOutputMode(fds[1]), OutputMode::Plain);
  ::close(fds[0]);
  ::close(fds[1]);
  ::close(tty);
  ::close(master);
}

}  // namespace
}  // namespace twin
