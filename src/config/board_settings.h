// TWINWARD.CFG, the settings of both programs.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "kit/text.h"
#include "platform/files.h"

namespace twin {

constexpr int kAllowedPhoneSlots = 25;

// One SET... line of the checker's settings: a field that twitting writes
// into an account, with a value already known to be good.
struct TwitAction {
  enum class Field { SecurityLevel, Credits, Extra, FlagOn, FlagOff };
  Field field = Field::SecurityLevel;
  int32_t number = 0;  // SecurityLevel (its low 16 bits, as signed) or Credits
  int extra = 0;       // Extra: 1 to 8
  char letter = 0;     // FlagOn, FlagOff: A to Z
  Text text;           // Extra: up to 12 characters as written after the "="
  bool operator==(const TwitAction&) const = default;
};
using TwitActions = std::vector<TwitAction>;

// The board's TWINWARD.CFG as read: twinward, twinroll, twinhost and
// twinwatch share it (the lister reads the keys it takes).
struct BoardSettings {
  bool checkHandles = true;
  bool checkNames = true;
  bool checkPhones = true;
  bool checkPasswords = true;
  int32_t restrictThreshold = -1;
  int32_t twitHandles = -1;
  int32_t twitNames = -1;
  int32_t twitPhone = -1;
  int32_t twitPasswords = -1;
  bool twitAll = false;
  int16_t twitExemptLevel = 32767;
  std::array<Text, kAllowedPhoneSlots> allowedPhones = makeEmptySlots();
  int allowedPhoneCount = 0;
  bool sysopMailOnly = false;
  bool useMailingList = false;
  TwitActions twitActions;  // the checker's SET... lines, in file order
  double similarScore = 0;  // SIMILAR=: report likely duplicates at this score; 0 is off

  bool operator==(const BoardSettings&) const = default;

  static std::array<Text, kAllowedPhoneSlots> makeEmptySlots() {
    std::array<Text, kAllowedPhoneSlots> slots;
    slots.fill(Text(12, ' '));
    return slots;
  }
};

// The kept lines of the file (comments dropped), numbered from 1.
using ConfigLines = std::vector<std::string>;

// Which program reads the file: the lister takes six keys only (the four
// comparisons, RESTRICT= and ALLOWPHONE=).
enum class ConfigReader { Checker, Lister };

// Splits the file into lines and drops the comment lines.
ConfigLines splitConfigLines(std::string_view bytes);
// Every line of the file, comment lines too, in file order.
std::vector<std::string> splitAllConfigLines(std::string_view bytes);

struct KeyValue {
  Text key;    // up to and including the first "=", upper-cased, leading spaces removed
  Text value;  // after the "=", upper-cased, trailing spaces removed
};
KeyValue splitKeyValue(std::string_view line);

// Why the settings stop a run.  The kinds come in the order the reader
// meets them: the file is not found, a start-up key holds a bad number
// (before the file counts as processed), every comparison is off, a SET...
// line holds a bad number (the checker only).
struct ConfigFailure {
  enum class Kind { NotFound, BadNumber, NothingToDo, BadSetNumber };
  Kind kind = Kind::NotFound;
  std::string file = "TWINWARD.CFG";  // the path read, once found
  int32_t line = 0;                   // the kept line, from 1; 0: none
  Text key = {};                      // its key, as splitKeyValue gives it
  Text value = {};                    // BadNumber: the value, upper-cased
  int position = 0;                   // BadNumber: its first wrong character, from 1
};

// Applies the start-up keys of the lines in file order; a bad number
// throws ConfigFailure (BadNumber, without the file).
void applyConfigLines(ConfigReader reader, const ConfigLines& lines, BoardSettings& config);

// The SET... lines as twit actions, in file order.  badLine is the number
// of the first kept line whose number does not parse, 0 when all do.
struct TwitParse {
  TwitActions actions;
  int32_t badLine = 0;
};
TwitParse parseTwitActions(const ConfigLines& lines);

// SIMILAR='s value: a score from 0 to 1, digits with at most one ".";
// else not ok, with the position of the first wrong character.
struct SimilarValue {
  bool ok = false;
  double score = -1;
  int errorPos = 0;
};
SimilarValue similarScoreValue(std::string_view value);

// What the reader processed: the settings and the file they came from.
struct SettingsRead {
  BoardSettings settings;
  std::string path;
};

// The settings of a file's bytes, read at path: the start-up keys, then
// for the checker the SET... lines.  Throws ConfigFailure.
BoardSettings settingsFromBytes(ConfigReader reader, std::string_view bytes, const std::string& path);

// Finds TWINWARD.CFG as the programs do (the current directory, then the
// PATH) and reads it.  Throws ConfigFailure, or IoError when it cannot be
// read.
SettingsRead readSettings(FileSystem& fs, ConfigReader reader);

}  // namespace twin
