#include "kit/colour_console.h"

namespace twin {

namespace {

// The grid of set entries, rows 0x0_ to 0x5_, then 0xC_ and 0xD_; each pair
// is foreground, background.
constexpr uint8_t kGridLow[6][16][2] = {
    {{0, 0}, {0, 0}, {0, 0}, {0, 4}, {0, 4}, {0, 4}, {0, 4}, {0, 0},
     {0, 0}, {0, 0}, {0, 0}, {0, 4}, {0, 0}, {0, 0}, {4, 6}, {0, 5}},
    {{4, 7}, {4, 2}, {4, 4}, {4, 1}, {0, 6}, {0, 3}, {0, 2}, {4, 5},
     {4, 7}, {4, 6}, {0, 0}, {0, 7}, {4, 1}, {4, 4}, {4, 1}, {4, 6}},
    {{4, 3}, {0, 7}, {4, 7}, {0, 0}, {0, 0}, {0, 0}, {15, 4}, {0, 1},
     {4, 7}, {4, 1}, {0, 0}, {0, 0}, {0, 0}, {8, 0}, {4, 7}, {4, 7}},
    {{7, 0}, {11, 0}, {14, 0}, {5, 0}, {15, 1}, {10, 0}, {12, 0}, {9, 0},
     {6, 0}, {3, 0}, {7, 0}, {11, 0}, {14, 0}, {5, 0}, {15, 1}, {10, 0}},
    {{12, 0}, {2, 0}, {13, 0}, {15, 4}, {14, 4}, {11, 4}, {7, 4}, {9, 2},
     {12, 6}, {9, 6}, {14, 1}, {11, 1}, {7, 1}, {15, 5}, {0, 3}, {0, 7}},
    {{4, 7}, {1, 7}, {15, 7}, {12, 7}, {9, 7}, {15, 0}, {0, 4}, {0, 1},
     {0, 5}, {15, 2}, {15, 3}, {8, 0}, {12, 0}, {10, 0}, {14, 0}, {9, 0}},
};

constexpr uint8_t kGridHigh[2][16][2] = {
    {{15, 0}, {8, 0}, {12, 0}, {10, 0}, {14, 0}, {9, 0}, {13, 0}, {11, 0},
     {15, 0}, {15, 0}, {15, 0}, {15, 0}, {15, 4}, {15, 2}, {15, 6}, {15, 1}},
    {{15, 5}, {15, 3}, {15, 7}, {15, 0}, {15, 0}, {15, 0}, {15, 0}, {15, 0},
     {15, 0}, {15, 0}, {15, 0}, {15, 0}, {15, 0}, {15, 0}, {15, 0}, {15, 0}},
};

void setColoursFor(Console& con, uint8_t code) {
  const ColourEntry& e = colourTable()[upperByte(code)];
  setColours(con, e.fg, e.bg);
}

}  // namespace

// Fills the table: White on Black, then the grid and the grave accent.
ColourTable initColourTable() {
  ColourTable t;
  t.fill(ColourEntry{15, 0});
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 16; ++c) t[r * 16 + c] = ColourEntry{kGridLow[r][c][0], kGridLow[r][c][1]};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 16; ++c)
      t[0xC0 + r * 16 + c] = ColourEntry{kGridHigh[r][c][0], kGridHigh[r][c][1]};
  t[0x60] = ColourEntry{13, 0};
  return t;
}

const ColourTable& colourTable() {
  static const ColourTable table = initColourTable();
  return table;
}

// Writes s at the cursor, obeying its colour codes.
void writeCoded(Console& con, std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    uint8_t c = uint8_t(s[i]);
    if (c == kColourMark) {
      if (i + 1 >= s.size()) break;  // a lone mark at the end selects nothing
      setColoursFor(con, uint8_t(s[i + 1]));
      i += 2;
      continue;
    }
    putChar(con, c);
    ++i;
  }
  refreshTerminal(con, false);
}

// Counts what writeCoded writes, walking s as it does.
size_t codedCells(std::string_view s) {
  size_t cells = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (uint8_t(s[i]) == kColourMark) {
      if (i + 1 >= s.size()) break;
      ++i;
      continue;
    }
    ++cells;
  }
  return cells;
}

// Writes s, resets the colours to LightGray on Black and ends the line.
void writeCodedLine(Console& con, std::string_view s) {
  writeCoded(con, s);
  setColours(con, 7, 0);
  endLine(con);
}

// Writes s at row, col and puts the cursor back where it was.
void writeCodedAt(Console& con, int row, int col, std::string_view s) {
  int oldRow = con.row, oldCol = con.col;
  moveCursor(con, row, col);
  writeCoded(con, s);
  setColours(con, 7, 0);
  moveCursor(con, oldRow, oldCol);
}

// Counts the characters s shows: each 0x03 not followed by 0x03 starts a
// two-byte code.
uint8_t visibleLength(std::string_view s) {
  s = s.substr(0, kMaxText);
  int codes = 0;
  for (size_t p = 0; p < s.size(); ++p)
    if (uint8_t(s[p]) == kColourMark && (p + 1 >= s.size() || uint8_t(s[p + 1]) != kColourMark))
      ++codes;
  int n = int(s.size()) - 2 * codes;
  return uint8_t(n < 0 ? 0 : n);
}

}  // namespace twin
