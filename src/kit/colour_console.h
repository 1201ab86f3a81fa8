// The colour-code console writer: 0x03 followed by a code character selects
// a foreground and background from the fixed colour table.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "kit/text.h"
#include "platform/console.h"

namespace twin {

constexpr uint8_t kColourMark = 0x03;

struct ColourEntry {
  uint8_t fg;
  uint8_t bg;
};

using ColourTable = std::array<ColourEntry, 256>;

// The table as filled once at program start; never changes afterwards.
ColourTable initColourTable();
const ColourTable& colourTable();

void writeCoded(Console& con, std::string_view s);
void writeCodedLine(Console& con, std::string_view s);
void writeCodedAt(Console& con, int row, int col, std::string_view s);
uint8_t visibleLength(std::string_view s);
// The cells that writeCoded(s) writes: every byte but a colour code (the
// mark and the byte after it) and a lone mark at the end.  Bell,
// backspace, line feed and carriage return count as cells here; they move
// the cursor instead of writing one.
size_t codedCells(std::string_view s);

}  // namespace twin
