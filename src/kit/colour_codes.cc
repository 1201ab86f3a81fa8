/*
 * Builds screen fragments as strings with two-byte colour codes embedded in them; the colours take
 * effect only when a console writer interprets the codes, which drawFrame alone brings about here.
 */
#include "kit/colour_codes.h"

namespace twin {

std::string bullet(std::string_view text) { return (kYellow + " \xf9 " + kWhite).append(text); }

std::string fieldLabel(std::string_view name, size_t spaces, ColourCode value) {
  return kWhite + std::string(name) + kYellow + ":" + std::string(spaces, ' ') + value;
}

std::string arrowMark() { return kLightBlue + "\xaf" + kCyan + "\xaf" + kLightCyan + "\xaf "; }

std::string progressLabel() { return " " + kYellow + "\xf9 " + fieldLabel("Total Processed", 1); }

std::string dupesFoundLabel() { return arrowMark() + fieldLabel("Duplicates Found", 1, kLightGray); }

void drawFrame(Console& con, int topRow, int bottomRow) {
  // The codes take no cells, so 27 + 1 + 48 cells from column 3 end at column 78.
  const std::string frame = kDarkGray + std::string(27, '\xc4') + " " + std::string(48, '\xc4');
  writeCodedAt(con, topRow, 3, frame);
  writeCodedAt(con, bottomRow, 3, frame);
}

}  // namespace twin
