#include "kit/colour_codes.h"
#include "kit/fatal_display.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "kit/colour_console.h"
#include "kit/text.h"
#include "platform/signals.h"
#include "platform/terminal_codes.h"

namespace twin {

namespace {

// "*** Error: " as both fatal displays and the input/output report start.
std::string errorPrefix() {
  return kLightRed + "*** " + kWhite + "Error" + kYellow + ":" + kLightGray + " ";
}

// Shows "*** Error: message" at row 12.
void showFatal(Console& con, std::string_view message) {
  moveCursor(con, 12, 1);
  writeCodedLine(con, bounded(errorPrefix() + std::string(message)));
}

// Shows a stop's note as plain glyphs on the line below its message (which
// may have wrapped past row 12); nothing when it is empty.
void showNote(Console& con, std::string_view note) {
  if (note.empty()) return;
  setColours(con, 7, 0);
  for (char c : note) putChar(con, uint8_t(c));
  endLine(con);
}

// The number's message in three parts as they are written: the words, the
// text up to the offending character (marked), the rest.
struct NumericFormatParts {
  std::string words, shown, tail;
};

NumericFormatParts numericFormatParts(std::string_view text, int position) {
  size_t p = size_t(position < 1 ? 1 : position);
  std::string before(text.substr(0, std::min(p - 1, text.size())));
  std::string marked = p <= text.size() ? std::string(1, text[p - 1]) : std::string();
  std::string rest = p < text.size() ? std::string(text.substr(p)) : std::string();
  return {"Numeric Format Incorrect at position " + intToText(position),
          bounded(" " + kDarkGray + "(" + kLightGray + before + kYellow + marked + kLightGray),
          bounded(rest + kDarkGray + ")")};
}

}  // namespace

void fatalError(Console& con, std::string_view message, std::string_view note) {
  showFatal(con, message);
  showNote(con, note);
  throw fatalStop(message, note);
}

void nothingToCheck(Console& con, std::string_view message) {
  showFatal(con, message);
  throw RunStop{0, {}};
}

RunStop fatalStop(std::string_view message, std::string_view note) {
  return RunStop{2, bounded(std::string(message)), std::string(note)};
}

RunStop numericFormatStop(std::string_view text, int position) {
  NumericFormatParts n = numericFormatParts(text, position);
  return RunStop{2, n.words + n.shown + n.tail};
}

// Shows the number with the offending character marked and ends the run.
void numericFormatError(Console& con, std::string_view text, int position) {
  NumericFormatParts n = numericFormatParts(text, position);
  moveCursor(con, 12, 1);
  writeCoded(con, errorPrefix() + n.words);
  writeCoded(con, n.shown);
  writeCoded(con, n.tail);
  throw RunStop{2, n.words + n.shown + n.tail};
}

void endRun(std::string_view message) { throw RunStop{2, std::string(message)}; }

void stopBySignal(Console& con, int sig) {
  std::string message = "stopped by signal " + std::to_string(sig) + " (" + signalText(sig) +
                        ") after the mail post in progress";
  showFatal(con, message);
  throw RunStop{128 + sig, message};
}

// Shows a failed file operation in the style of the fatal display.
void showIoError(Console& con, const IoError& e) {
  std::string text = ioErrorText(e);
  moveCursor(con, 12, 1);
  // The report names a Linux path: shown byte for byte as glyphs, never
  // interpreted, so a colour mark in a file name stays visible text.
  writeCoded(con, errorPrefix());
  for (char c : text) putChar(con, uint8_t(c));
  setColours(con, 7, 0);
  endLine(con);
  showNote(con, e.note);
}

std::string errorLine(std::string_view program, std::string_view message) {
  std::string plain;
  for (size_t i = 0; i < message.size(); ++i) {
    // A colour mark takes the byte after it, as the console writer does.
    if (uint8_t(message[i]) == kColourMark) {
      ++i;
      continue;
    }
    plain += message[i];
  }
  std::string line = program.empty() ? std::string() : std::string(program) + ": ";
  return line + terminalSafe(plain) + '\n';
}

}  // namespace twin
