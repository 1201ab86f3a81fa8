// The 80 x 25 text screen kept in memory, and its renderers.
//
// Every console operation works on the model; only the renderers of
// console.cc know about terminals.  Every byte other than 7, 8, 10 and 13 is
// a code page 437 glyph, so no byte of host data can reach the terminal as a
// control character.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace twin {

constexpr int kScreenRows = 25;
constexpr int kScreenCols = 80;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;  // background * 16 + foreground
};

enum class OutputMode {
  Ansi,          // a terminal: positioning, colours, UTF-8 glyphs
  AnsiNoColour,  // a terminal with NO_COLOR set: the same without colour
  Plain,         // not a terminal, or TERM=dumb: the final screen as text
};

// What the terminal shows, so that a refresh sends only changed cells.
struct TerminalState {
  OutputMode mode = OutputMode::Plain;
  int fd = 1;
  bool streaming = true;  // before the first clear text goes out as written
  bool fullRedraw = true;
  std::array<Cell, kScreenRows * kScreenCols> shown{};
  std::chrono::steady_clock::time_point lastRefresh{};
  uint64_t bytesSent = 0;
  int sentAttr = 0x07;  // attribute the terminal draws in; -1 unknown
  int curRow = 0;       // where the terminal's cursor is; 0 unknown
  int curCol = 0;
  bool finished = false;  // the final screen has been shown
  int writeError = 0;     // errno of the first failed write, 0 when none
};

struct Console {
  std::array<Cell, kScreenRows * kScreenCols> cells{};
  int row = 1;  // cursor, 1-based
  int col = 1;
  uint8_t fg = 7;
  uint8_t bg = 0;
  bool cleared = false;
  TerminalState term;
};

// Picks the output mode from standard output, TERM and NO_COLOR.
OutputMode detectOutputMode(int fd);

// True when fd is a terminal.
bool isTerminal(int fd);

// Writes text to standard output, and flushes it when asked; 0, or the
// error number of the failed write (a full disk gives ENOSPC, not EIO).
int writeStandardOutput(std::string_view text, bool flush);

// Makes a console whose output goes to fd in the given mode.
Console makeConsole(OutputMode mode, int fd = 1);

void clearScreen(Console& con);
void moveCursor(Console& con, int row, int col);
void setColours(Console& con, uint8_t fg, uint8_t bg);
// Writes one byte at the cursor: 7 bell, 8 backspace, 10 line feed,
// 13 carriage return, every other byte a glyph; wraps after column 80 and
// scrolls at the bottom row.
void putChar(Console& con, uint8_t c);
// Carriage return and line feed.
void endLine(Console& con);

const Cell& cellAt(const Console& con, int row, int col);

// The screen as plain text: rows as UTF-8, trailing spaces removed, LF
// after each, trailing empty rows left out.
std::string plainDump(const Console& con);

// UTF-8 form of a code page 437 byte as the screen shows it.
const char* glyphUtf8(uint8_t c);

// Sends what changed to a terminal; without force at most every 50 ms.
void refreshTerminal(Console& con, bool force);
// Shows the final screen: the last refresh on a terminal (colours reset,
// cursor below the last used row), or the plain dump.
void finishConsole(Console& con);

// Writes the line to standard error, unless standard error is the terminal
// that shows the screen live: its message is on the screen already.
void writeErrorLine(const Console& con, std::string_view line);

}  // namespace twin
