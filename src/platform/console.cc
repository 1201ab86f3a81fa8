// The screen model and its three renderers (ANSI, ANSI without colour, plain).

#include "platform/console.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/terminal_codes.h"

namespace twin {

namespace {

// Unicode code points of the code page 437 glyphs as the text-mode screen
// shows them; 0x00 and 0xFF are blank on screen.
constexpr std::array<uint16_t, 256> kCp437 = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x0020,  // F8
};

struct Glyph {
  char bytes[4];  // UTF-8, NUL-terminated
  uint8_t len;
};

// Encodes a code point below U+10000 as UTF-8.
constexpr Glyph encodeUtf8(uint16_t cp) {
  Glyph g{{0, 0, 0, 0}, 0};
  if (cp < 0x80) {
    g.bytes[0] = static_cast<char>(cp);
    g.len = 1;
  } else if (cp < 0x800) {
    g.bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
    g.bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
    g.len = 2;
  } else {
    g.bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
    g.bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    g.bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
    g.len = 3;
  }
  return g;
}

// Builds the UTF-8 form of every glyph at compile time.
constexpr std::array<Glyph, 256> makeGlyphs() {
  std::array<Glyph, 256> t{};
  for (size_t i = 0; i < t.size(); ++i) t[i] = encodeUtf8(kCp437[i]);
  return t;
}

constexpr std::array<Glyph, 256> kGlyphs = makeGlyphs();

// Returns the attribute the current colours give.
inline uint8_t currentAttr(const Console& con) {
  return static_cast<uint8_t>(con.bg << 4 | con.fg);
}

// Returns the array index of a 1-based row and column.
inline size_t cellIndex(int row, int col) {
  return static_cast<size_t>((row - 1) * kScreenCols + (col - 1));
}

// Writes n bytes to the terminal, retrying after signals.  A failure does
// not stop the run (the screen is not a file whose loss ends the work); the
// first one is kept, and the program reports it once the work is done.
void sendBytes(TerminalState& t, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(t.fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (t.writeError == 0) t.writeError = errno;
      return;
    }
    if (w == 0) {
      if (t.writeError == 0) t.writeError = EIO;
      return;
    }
    p += w;
    n -= static_cast<size_t>(w);
    t.bytesSent += static_cast<uint64_t>(w);
  }
}

// Writes a whole string to the terminal.
void sendString(TerminalState& t, const std::string& s) {
  sendBytes(t, s.data(), s.size());
}

// Appends a decimal number of at most three digits.
void appendNumber(std::string& out, int n) {
  char buf[8];
  int len = 0;
  do {
    buf[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0 && len < 7);
  while (len > 0) out.push_back(buf[--len]);
}

// Appends the cursor positioning sequence for a 1-based row and column.
void appendMove(std::string& out, int row, int col) {
  out += "\x1b[";
  appendNumber(out, row);
  out.push_back(';');
  appendNumber(out, col);
  out.push_back('H');
}

// Appends the SGR sequence for a text-mode attribute.
void appendAttrSgr(std::string& out, uint8_t attr) {
  appendSgr(out, uint8_t(attr & 0x0F), uint8_t((attr >> 4) & 0x07));
}

// Appends the UTF-8 form of one glyph.
void appendGlyph(std::string& out, uint8_t c) {
  out.append(kGlyphs[c].bytes, kGlyphs[c].len);
}

// Sends one glyph written before the first clear, in the colours it has.
void streamGlyph(Console& con, uint8_t c, uint8_t attr, bool wrapped) {
  TerminalState& t = con.term;
  char buf[32];
  size_t n = 0;
  if (t.mode == OutputMode::Ansi && attr != t.sentAttr) {
    std::string sgr;
    appendAttrSgr(sgr, attr);
    std::memcpy(buf, sgr.data(), sgr.size());
    n = sgr.size();
    t.sentAttr = attr;
  }
  std::memcpy(buf + n, kGlyphs[c].bytes, kGlyphs[c].len);
  n += kGlyphs[c].len;
  // The model has moved to the next row; terminals that defer the wrap
  // at the last column are told explicitly.
  if (wrapped) {
    buf[n++] = '\r';
    buf[n++] = '\n';
  }
  sendBytes(t, buf, n);
}

// Moves the model one row down, scrolling at the bottom row.
void lineFeed(Console& con) {
  if (con.row < kScreenRows) {
    ++con.row;
    return;
  }
  std::memmove(&con.cells[0], &con.cells[kScreenCols],
               sizeof(Cell) * kScreenCols * (kScreenRows - 1));
  const Cell blank{' ', currentAttr(con)};
  for (int c = 1; c <= kScreenCols; ++c) con.cells[cellIndex(kScreenRows, c)] = blank;
}

// Tells whether a cell shows anything: a visible glyph, or a background
// where colours are shown.
bool cellUsed(OutputMode mode, const Cell& cell) {
  return kCp437[cell.ch] != 0x20 || (mode == OutputMode::Ansi && (cell.attr & 0x70) != 0);
}

// Tells whether the terminal must be sent a cell to show it.
bool cellDiffers(OutputMode mode, const Cell& a, const Cell& b) {
  if (mode == OutputMode::AnsiNoColour) return kCp437[a.ch] != kCp437[b.ch];
  return a.ch != b.ch || a.attr != b.attr;
}

// Moves the terminal cursor a few columns right along its row by sending
// the unchanged cells between, which is shorter than positioning it.
// Returns false where that would not show the same screen.
bool fillGap(const Console& con, std::string& out, int row, int col) {
  const TerminalState& t = con.term;
  if (t.curRow != row || t.curCol >= col || col - t.curCol > 4) return false;
  for (int c = t.curCol; c < col; ++c) {
    if (t.mode == OutputMode::Ansi && t.shown[cellIndex(row, c)].attr != t.sentAttr) return false;
  }
  for (int c = t.curCol; c < col; ++c) appendGlyph(out, t.shown[cellIndex(row, c)].ch);
  return true;
}

}  // namespace

int writeStandardOutput(std::string_view text, bool flush) {
  errno = 0;
  bool ok = (text.empty() || std::fwrite(text.data(), 1, text.size(), stdout) == text.size()) &&
            (!flush || std::fflush(stdout) == 0);
  if (ok) return 0;
  return errno > 0 ? errno : EIO;
}

// Makes a console whose output goes to fd in the given mode.
Console makeConsole(OutputMode mode, int fd) {
  Console con;
  con.term.mode = mode;
  con.term.fd = fd;
  // Plain output never streams, which keeps putChar free of that check.
  con.term.streaming = mode != OutputMode::Plain;
  con.term.fullRedraw = true;
  return con;
}

// Fills the screen with spaces in the current colours and homes the cursor.
void clearScreen(Console& con) {
  const Cell blank{' ', currentAttr(con)};
  con.cells.fill(blank);
  con.row = 1;
  con.col = 1;
  con.cleared = true;
  con.term.streaming = false;
  con.term.fullRedraw = true;
}

// Moves the cursor, kept inside the screen.
void moveCursor(Console& con, int row, int col) {
  con.row = row < 1 ? 1 : (row > kScreenRows ? kScreenRows : row);
  con.col = col < 1 ? 1 : (col > kScreenCols ? kScreenCols : col);
  if (con.term.streaming) {
    // Positioned output needs the terminal to show the model itself.
    con.term.streaming = false;
    con.term.fullRedraw = true;
  }
}

// Sets the current colours: foreground 0..15, background 0..7.
void setColours(Console& con, uint8_t fg, uint8_t bg) {
  con.fg = fg & 0x0F;
  con.bg = bg & 0x07;
}

// Writes one byte at the cursor as a control (7, 8, 10, 13) or a glyph.
void putChar(Console& con, uint8_t c) {
  switch (c) {
    case 7:  // bell: not sounded, and never sent to the terminal
      return;
    case 8:
      if (con.col > 1) {
        --con.col;
        if (con.term.streaming) sendBytes(con.term, "\x1b[D", 3);
      }
      return;
    case 10:
      lineFeed(con);
      if (con.term.streaming) {
        // A terminal may add a carriage return; put the column back.
        std::string out = "\n";
        if (con.col > 1) {
          out += "\x1b[";
          appendNumber(out, con.col);
          out.push_back('G');
        }
        sendString(con.term, out);
      }
      return;
    case 13:
      con.col = 1;
      if (con.term.streaming) sendBytes(con.term, "\r", 1);
      return;
    default:
      break;
  }
  const uint8_t attr = currentAttr(con);
  con.cells[cellIndex(con.row, con.col)] = Cell{c, attr};
  bool wrapped = false;
  if (++con.col > kScreenCols) {
    con.col = 1;
    lineFeed(con);
    wrapped = true;
  }
  if (con.term.streaming) streamGlyph(con, c, attr, wrapped);
}

// Ends a line: carriage return and line feed.
void endLine(Console& con) {
  putChar(con, 13);
  putChar(con, 10);
}

// Returns the cell at a 1-based row and column, kept inside the screen.
const Cell& cellAt(const Console& con, int row, int col) {
  row = row < 1 ? 1 : (row > kScreenRows ? kScreenRows : row);
  col = col < 1 ? 1 : (col > kScreenCols ? kScreenCols : col);
  return con.cells[cellIndex(row, col)];
}

// Returns the screen as UTF-8 text without trailing spaces or empty rows.
std::string plainDump(const Console& con) {
  std::string out;
  size_t keep = 0;  // length of out up to the last non-empty row
  for (int r = 1; r <= kScreenRows; ++r) {
    int last = 0;
    for (int c = 1; c <= kScreenCols; ++c) {
      if (kCp437[cellAt(con, r, c).ch] != 0x20) last = c;
    }
    for (int c = 1; c <= last; ++c) appendGlyph(out, cellAt(con, r, c).ch);
    out.push_back('\n');
    if (last > 0) keep = out.size();
  }
  out.resize(keep);
  return out;
}

// Returns the UTF-8 form of a code page 437 byte as the screen shows it.
const char* glyphUtf8(uint8_t c) { return kGlyphs[c].bytes; }

// Sends the cells that differ from what the terminal shows, then places
// its cursor at the model's; without force at most every 50 ms.
void refreshTerminal(Console& con, bool force) {
  TerminalState& t = con.term;
  if (t.mode == OutputMode::Plain || t.streaming) return;
  const auto now = std::chrono::steady_clock::now();
  if (!force && now - t.lastRefresh < std::chrono::milliseconds(50)) return;
  t.lastRefresh = now;

  std::string out;
  if (t.fullRedraw) {
    out += "\x1b[2J";
    t.curRow = 0;
    if (t.mode == OutputMode::Ansi) {
      // The cleared terminal is in its own colours: resend every cell.
      t.shown.fill(Cell{0, 0xFF});
      t.sentAttr = -1;
    } else {
      t.shown.fill(Cell{' ', 0x07});
    }
    t.fullRedraw = false;
  }
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      const size_t i = cellIndex(r, c);
      const Cell cell = con.cells[i];
      if (!cellDiffers(t.mode, cell, t.shown[i])) continue;
      if (out.empty()) out.reserve(4096);
      if (t.curRow != r || t.curCol != c) {
        if (!fillGap(con, out, r, c)) appendMove(out, r, c);
      }
      if (t.mode == OutputMode::Ansi && cell.attr != t.sentAttr) {
        appendAttrSgr(out, cell.attr);
        t.sentAttr = cell.attr;
      }
      appendGlyph(out, cell.ch);
      t.shown[i] = cell;
      // After the last column terminals differ in where the cursor is.
      t.curRow = c < kScreenCols ? r : 0;
      t.curCol = c + 1;
    }
  }
  if (t.curRow != con.row || t.curCol != con.col) {
    appendMove(out, con.row, con.col);
    t.curRow = con.row;
    t.curCol = con.col;
  }
  if (!out.empty()) sendString(t, out);
}

// Shows the final screen once: on a terminal the last refresh, colours
// reset and the cursor below the last used row; otherwise the plain dump.
void finishConsole(Console& con) {
  TerminalState& t = con.term;
  if (t.finished) return;
  t.finished = true;
  if (t.mode == OutputMode::Plain) {
    sendString(t, plainDump(con));
    return;
  }
  std::string out;
  if (t.streaming) {
    // Text went out as written; reset colours and end an unfinished line.
    if (t.mode == OutputMode::Ansi && t.sentAttr != 0x07) out += kSgrReset;
    if (con.col > 1) out += "\r\n";
    if (!out.empty()) sendString(t, out);
    return;
  }
  refreshTerminal(con, true);
  if (t.mode == OutputMode::Ansi) out += kSgrReset;
  int lastUsed = 0;
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      if (cellUsed(t.mode, con.cells[cellIndex(r, c)])) {
        lastUsed = r;
        break;
      }
    }
  }
  if (lastUsed == 0) {
    appendMove(out, 1, 1);
  } else {
    appendMove(out, lastUsed, 1);
    out += "\r\n";
  }
  sendString(t, out);
}

}  // namespace twin
