/*
 * Builds the colour chart by walking two ranges of code characters, looking each one up in the
 * shared colour table and printing the names of its foreground and background.
 */
#include "toolbox/colour_chart.h"

#include <cstdio>

#include "frame/terminal_text.h"
#include "kit/colour_console.h"
#include "platform/console.h"
#include "platform/terminal_codes.h"

namespace twin {

const char* colourName(unsigned colour) {
  static const char* const kNames[16] = {"Black",     "Blue",         "Green",      "Cyan",
                                         "Red",       "Magenta",      "Brown",      "LightGray",
                                         "DarkGray",  "LightBlue",    "LightGreen", "LightCyan",
                                         "LightRed",  "LightMagenta", "Yellow",     "White"};
  // The mask keeps the index inside the 16 names: 17 gives the same name as 1, "Blue".
  return kNames[colour & 15];
}

// The code characters from space to the grave accent (a to z select what
// A to Z select) and the run 0xC0 to 0xD2.
std::string colourChart(bool colour) {
  std::string out = "Colour codes: the byte 0x03 (^C) followed by the code character.\n";
  auto row = [&](unsigned code) {
    // The code character's byte value is itself the table index, with no offset taken off.
    const ColourEntry& e = colourTable()[code];
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", code);
    std::string name = std::string(colourName(e.fg)) + " on " + colourName(e.bg);
    out += "  ^C" + glyphText(std::string(1, char(code))) + "  " + hex + "  ";
    // Only the name is drawn in colour; the reset comes before the line end, so the next row
    // starts plain.
    if (colour) appendSgr(out, e.fg, e.bg);
    out += name;
    if (colour) out += kSgrReset;
    out += "\n";
  };
  for (unsigned c = 0x20; c <= 0x60; ++c) row(c);
  for (unsigned c = 0xC0; c <= 0xD2; ++c) row(c);
  out += "a to z select what A to Z select; every other code character selects White on Black.\n";
  return out;
}

}  // namespace twin
