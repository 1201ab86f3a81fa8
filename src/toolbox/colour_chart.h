// "twinhost colours": the colour codes of the texts, each with the colours
// it selects.
#pragma once

#include <string>

namespace twin {

// The name of a text-mode colour number (0 "Black" to 15 "White").
const char* colourName(unsigned colour);

// One line per code character that selects something other than White on
// Black, then a note on the rest; with colour each name is drawn in its
// colours.
std::string colourChart(bool colour);

}  // namespace twin
