#include "toolbox/terminal_text.h"

#include <array>
#include <cstdio>

#include "kit/colour_console.h"
#include "platform/console.h"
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

// Walks the line, switching colours at each code and drawing every other
// byte as its glyph.
std::string codedLineText(std::string_view line, ColourPen& pen) {
  std::string out;
  bool isDefault = pen.fg == 7 && pen.bg == 0;
  if (pen.colour && !isDefault) appendSgr(out, pen.fg, pen.bg);
  for (size_t i = 0; i < line.size(); ++i) {
    uint8_t c = uint8_t(line[i]);
    if (c == kColourMark) {
      if (i + 1 >= line.size()) break;  // a lone mark at the end selects nothing
      const ColourEntry& e = colourTable()[upperByte(uint8_t(line[++i]))];
      if (pen.colour && (e.fg != pen.fg || e.bg != pen.bg)) appendSgr(out, e.fg, e.bg);
      pen.fg = e.fg;
      pen.bg = e.bg;
      continue;
    }
    out += glyphUtf8(c);
  }
  if (pen.colour && out.find('\x1b') != std::string::npos) out += kSgrReset;
  return out;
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

}  // namespace twin
