// The colour codes of the programs' own texts, named by the colours they
// select, and the pieces of screen text both programs build from them.
#pragma once

#include <string>
#include <string_view>

#include "kit/colour_console.h"

namespace twin {

// One colour code: the mark 0x03 and the code character.  Joined to texts
// with "+", it stands for its two bytes.
struct ColourCode {
  char code;
  operator std::string() const { return std::string{char(kColourMark), code}; }
};

inline std::string operator+(std::string s, ColourCode c) {
  s += char(kColourMark);
  s += c.code;
  return s;
}
inline std::string operator+(const char* s, ColourCode c) { return std::string(s) + c; }
inline std::string operator+(ColourCode c, std::string_view s) { return std::string(c).append(s); }

inline constexpr ColourCode kDarkGray{'-'};
inline constexpr ColourCode kLightGray{'0'};
inline constexpr ColourCode kLightCyan{'1'};
inline constexpr ColourCode kYellow{'2'};
inline constexpr ColourCode kMagenta{'3'};
inline constexpr ColourCode kLightRed{'6'};
inline constexpr ColourCode kLightBlue{'7'};
inline constexpr ColourCode kCyan{'9'};
inline constexpr ColourCode kLightMagenta{'B'};
inline constexpr ColourCode kWhite{'U'};

// A status line: a yellow " \xf9 " (the bullet) and the text in white.
std::string bullet(std::string_view text);

// A field label: the name in white, a yellow colon and the spaces up to the
// value, which follows in the value's colour.
std::string fieldLabel(std::string_view name, size_t spaces, ColourCode value = kLightMagenta);

// The three arrows "\xaf\xaf\xaf " in light blue, cyan and light cyan that
// mark a count or an entry.
std::string arrowMark();

// " \xf9 Total Processed: " of both programs' progress line; the figure
// follows in light magenta.
std::string progressLabel();

// "\xaf\xaf\xaf Duplicates Found: " of both programs; the count follows in
// light gray.
std::string dupesFoundLabel();

// The two rules of dark gray box lines, at column 3 of the given rows,
// around the status area of both programs.
void drawFrame(Console& con, int topRow, int bottomRow);

}  // namespace twin
