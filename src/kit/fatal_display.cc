#include "kit/fatal_display.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "kit/colour_console.h"
#include "kit/text.h"

namespace twin {

namespace {

// Shows "*** Error: message" at row 12.
void showFatal(Console& con, std::string_view message) {
  moveCursor(con, 12, 1);
  writeCodedLine(con, bounded("\x03" "6*** \x03UError\x03" "2:\x03" "0 " + std::string(message)));
}

}  // namespace

void fatalError(Console& con, std::string_view message) {
  showFatal(con, message);
  throw RunStop{2, bounded(std::string(message))};
}

void nothingToCheck(Console& con, std::string_view message) {
  showFatal(con, message);
  throw RunStop{0, {}};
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
  std::string shown = bounded(" \x03-(\x03" "0" + before + "\x03" "2" + marked + "\x03" "0");
  writeCoded(con, shown);
  std::string tail = bounded(rest + "\x03-)");
  writeCoded(con, tail);
  throw RunStop{2, "Numeric Format Incorrect at position " + intToText(position) + shown + tail};
}

void endRun(std::string_view message) { throw RunStop{2, std::string(message)}; }

void stopBySignal(int sig) {
  throw RunStop{128 + sig, "stopped by signal " + std::to_string(sig) + " (" + std::string(strsignal(sig)) +
                               ") after the mail post in progress"};
}

namespace {

// Standard error may be a terminal: of a path's bytes only printable ASCII
// and whole UTF-8 characters from U+00A0 go out as they are; every other
// byte (C0 and C1 controls, DEL, code page 437 bytes that are no UTF-8)
// goes out as "?".
std::string terminalSafe(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const uint8_t c = uint8_t(text[i]);
    size_t len = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3
                 : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
    bool keep = len == 1 ? (c >= 0x20 && c < 0x7F) : (len > 0 && i + len <= text.size());
    uint32_t cp = c & (0x7Fu >> len);
    for (size_t k = 1; keep && k < len; ++k) {
      const uint8_t b = uint8_t(text[i + k]);
      keep = (b & 0xC0) == 0x80;
      cp = cp << 6 | (b & 0x3Fu);
    }
    if (keep && len > 1) {
      const uint32_t least[5] = {0, 0, 0xA0, 0x800, 0x10000};
      keep = cp >= least[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    }
    if (keep) {
      out.append(text.substr(i, len));
      i += len;
    } else {
      out += '?';
      ++i;
    }
  }
  return out;
}

}  // namespace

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
