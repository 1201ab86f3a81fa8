// Host texts (code page 437 bytes) as the toolbox prints them, and CSV text
// (UTF-8) as host bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kit/text.h"

namespace twin {

// The UTF-8 form of host bytes, each byte shown as its screen glyph, so
// that no byte of host data reaches the output as a control character.
std::string glyphText(std::string_view hostBytes);

// Colour state of one message while its lines are printed.
struct ColourPen {
  bool colour = false;  // emit ANSI SGR sequences; otherwise codes are dropped
  uint8_t fg = 7;
  uint8_t bg = 0;
};

// One line of message text (no line end) as UTF-8: colour codes (0x03 and
// a code character) become SGR sequences when the pen is in colour and are
// removed otherwise.  The pen keeps its colours for the next line; a line
// that leaves colours set ends with a reset.
std::string codedLineText(std::string_view line, ColourPen& pen);

// A stored text shown piece by piece: each line as codedLineText shows it
// and ended by LF, lines split at LF with the CR before it dropped.  A line,
// a CR or a colour code cut by a piece's end carries over to the next piece.
struct CodedTextStream {
  ColourPen pen;
  bool lineOpen = false;      // the current line has begun
  bool lineColoured = false;  // the current line holds a colour sequence
  bool markPending = false;   // a colour mark waits for its code
  bool crPending = false;     // a CR waits to see whether LF follows
};

// Appends the shown form of the next piece of text to out.
void codedTextPiece(CodedTextStream& s, std::string_view piece, std::string& out);

// Ends the text: a last line without LF is shown and ended.
void codedTextEnd(CodedTextStream& s, std::string& out);

// Host bytes from UTF-8 text: ASCII 0x20 to 0x7E as it is, other
// characters by their code page 437 glyph (bytes 0x80 to 0xFE).  Empty when
// the text holds a control character, invalid UTF-8 or a character that
// code page 437 lacks; *bad then names the problem.
std::optional<Text> cp437FromUtf8(std::string_view utf8, std::string* bad);

// Why a host file was not found, for the toolbox's messages: the board
// folder and the file in the directory field as the programs read it, and
// a drive letter that has no TWINWARD_DRIVE_<LETTER>.  For example
// "looked in the board folder and at /VBBS/DATA/USERFILE.DAT, from DataDir
// C:\VBBS\DATA; TWINWARD_DRIVE_C is not set, so the drive was dropped".
std::string whereLookedFor(const std::string& name, const char* fieldName, const Text& hostDir);

}  // namespace twin
