#include "kit/fatal_display.h"

#include <unistd.h>

#include <string>

#include "kit/colour_console.h"
#include "kit/text.h"

namespace twin {

// Shows "*** Error: message" at row 12 and ends the run with exit code 0.
void fatalError(Console& con, std::string_view message) {
  moveCursor(con, 12, 1);
  writeCodedLine(con, bounded("\x03" "6*** \x03UError\x03" "2:\x03" "0 " + std::string(message)));
  throw RunStop{0};
}

// Shows the number with the offending character marked and ends the run.
void numericFormatError(Console& con, std::string_view text, int position) {
  moveCursor(con, 12, 1);
  writeCoded(con, "\x03" "6*** \x03UError\x03" "2:\x03" "0 Numeric Format Incorrect at position " +
                      intToText(position));
  size_t p = size_t(position < 1 ? 1 : position);
  std::string before(text.substr(0, std::min(p - 1, text.size())));
  std::string marked = p <= text.size() ? std::string(1, text[p - 1]) : std::string();
  std::string rest = p < text.size() ? std::string(text.substr(p)) : std::string();
  writeCoded(con, bounded(" \x03-(\x03" "0" + before + "\x03" "2" + marked + "\x03" "0"));
  writeCoded(con, bounded(rest + "\x03-)"));
  throw RunStop{0};
}

void endRun() { throw RunStop{0}; }

// Shows a failed file operation in the style of the fatal display.
void showIoError(Console& con, const IoError& e) {
  std::string text = ioErrorText(e);
  moveCursor(con, 12, 1);
  // The report names a Linux path: shown byte for byte as glyphs, never
  // interpreted, so a colour mark in a file name stays visible text.
  writeCoded(con, "\x03" "6*** \x03UError\x03" "2:\x03" "0 ");
  for (char c : text) putChar(con, uint8_t(c));
  setColours(con, 7, 0);
  endLine(con);
  // Standard error may be a terminal: control bytes of a path go out as "?".
  std::string line;
  for (char c : text) line += (uint8_t(c) < 0x20 || uint8_t(c) == 0x7F) ? '?' : c;
  line += '\n';
  ssize_t ignored = write(2, line.data(), line.size());
  (void)ignored;
}

}  // namespace twin
