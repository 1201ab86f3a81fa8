#include "frame/terminal_text.h"

#include <array>
#include <cstdio>

#include "kit/colour_console.h"
#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/terminal_codes.h"

namespace twin {

namespace {

// The code point of the screen glyph of a byte, read back from its UTF-8.
uint32_t glyphCodePoint(uint8_t b) {
  std::string_view g = glyphUtf8(b);
  size_t i = 0;
  return decodeUtf8(g, i).value_or(0);
}

// Names a code point as U+XXXX for messages.
std::string codePointName(uint32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", unsigned(cp));
  return buf;
}

}  // namespace

// Appends the glyph of every byte.
std::string glyphText(std::string_view hostBytes) {
  std::string out;
  out.reserve(hostBytes.size());
  for (char c : hostBytes) out += glyphUtf8(uint8_t(c));
  return out;
}

namespace {

// Starts a line in the pen's colours.
void beginCodedLine(CodedTextStream& s, std::string& out) {
  if (s.lineOpen) return;
  s.lineOpen = true;
  s.lineColoured = s.pen.colour && !(s.pen.fg == 7 && s.pen.bg == 0);
  if (s.lineColoured) appendSgr(out, s.pen.fg, s.pen.bg);
}

// One byte of a line: a colour code switches colours, any other byte is
// drawn as its glyph.
void codedByte(CodedTextStream& s, uint8_t c, std::string& out) {
  beginCodedLine(s, out);
  if (s.markPending) {
    s.markPending = false;
    const ColourEntry& e = colourTable()[upperByte(c)];
    if (s.pen.colour && (e.fg != s.pen.fg || e.bg != s.pen.bg)) {
      appendSgr(out, e.fg, e.bg);
      s.lineColoured = true;
    }
    s.pen.fg = e.fg;
    s.pen.bg = e.bg;
  } else if (c == kColourMark) {
    s.markPending = true;
  } else {
    out += glyphUtf8(c);
  }
}

// Ends a line; a lone mark at its end selects nothing, and a line that
// set colours ends with a reset.
void endCodedLine(CodedTextStream& s, std::string& out) {
  beginCodedLine(s, out);
  s.markPending = false;
  if (s.lineColoured) out += kSgrReset;
  s.lineOpen = false;
}

}  // namespace

// Walks the line, switching colours at each code and drawing every other
// byte as its glyph.
std::string codedLineText(std::string_view line, ColourPen& pen) {
  CodedTextStream s{pen};
  std::string out;
  for (char c : line) codedByte(s, uint8_t(c), out);
  endCodedLine(s, out);
  pen = s.pen;
  return out;
}

// Holds back a CR until the next byte shows whether it ends the line.
void codedTextPiece(CodedTextStream& s, std::string_view piece, std::string& out) {
  for (char ch : piece) {
    uint8_t c = uint8_t(ch);
    if (s.crPending) {
      s.crPending = false;
      if (c == '\n') {
        endCodedLine(s, out);
        out += '\n';
        continue;
      }
      codedByte(s, '\r', out);
    }
    if (c == '\n') {
      endCodedLine(s, out);
      out += '\n';
    } else if (c == '\r') {
      s.crPending = true;
    } else {
      codedByte(s, c, out);
    }
  }
}

// A CR at the very end stays in the line, as no LF follows it.
void codedTextEnd(CodedTextStream& s, std::string& out) {
  if (s.crPending) {
    s.crPending = false;
    codedByte(s, '\r', out);
  }
  if (!s.lineOpen) return;
  endCodedLine(s, out);
  out += '\n';
}

// Maps each character to its host byte, refusing what cannot be stored.
std::optional<Text> cp437FromUtf8(std::string_view utf8, std::string* bad) {
  static const std::array<uint32_t, 256> glyphs = [] {
    std::array<uint32_t, 256> t{};
    for (int b = 0; b < 256; ++b) t[size_t(b)] = glyphCodePoint(uint8_t(b));
    return t;
  }();
  Text out;
  size_t i = 0;
  while (i < utf8.size()) {
    std::optional<uint32_t> cp = decodeUtf8(utf8, i);
    if (!cp) {
      if (bad) *bad = "is not valid UTF-8";
      return std::nullopt;
    }
    if (*cp < 0x20 || *cp == 0x7F) {
      if (bad) *bad = "holds the control character " + codePointName(*cp);
      return std::nullopt;
    }
    if (*cp < 0x7F) {
      out.push_back(char(*cp));
      continue;
    }
    int found = -1;
    for (int b = 0x80; b <= 0xFE && found < 0; ++b)
      if (glyphs[size_t(b)] == *cp) found = b;
    if (found < 0) {
      if (bad) *bad = "holds " + codePointName(*cp) + ", which code page 437 cannot store";
      return std::nullopt;
    }
    out.push_back(char(found));
  }
  return out;
}

std::string whereLookedFor(const std::string& name, const char* fieldName, const Text& hostDir) {
  std::string at = absolutePath(joinPath(hostToLocal(hostDir), name));
  std::string s = "looked in the board folder and at " + terminalSafe(at) + ", from " + fieldName + " " +
                  (hostDir.empty() ? std::string("(empty)") : glyphText(hostDir));
  if (char drive = unmappedDrive(hostDir))
    s += std::string("; TWINWARD_DRIVE_") + drive + " is not set, so the drive was dropped";
  return s;
}

}  // namespace twin
