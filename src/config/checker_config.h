// TWINWARD.CFG, the settings of both programs.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "host/host_paths.h"
#include "host/user_file.h"
#include "kit/text.h"
#include "platform/sys.h"

namespace twin {

constexpr int kAllowedPhoneSlots = 25;

struct CheckerConfig {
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

  static std::array<Text, kAllowedPhoneSlots> makeEmptySlots() {
    std::array<Text, kAllowedPhoneSlots> slots;
    slots.fill(Text(12, ' '));
    return slots;
  }
};

// The kept lines of the file (comments dropped), numbered from 1.
using ConfigLines = std::vector<std::string>;

// Which program reads the file: the lister takes five keys only.
enum class ConfigReader { Checker, Lister };

// Splits the file into lines and drops the comment lines.
ConfigLines splitConfigLines(std::string_view bytes);

struct KeyValue {
  Text key;    // up to and including the first "=", upper-cased, leading spaces removed
  Text value;  // after the "=", upper-cased, trailing spaces removed
};
KeyValue splitKeyValue(std::string_view line);

// Applies the start-up keys of the lines in file order; a bad number ends
// the run through numericFormatError.
void applyConfigLines(Console& con, ConfigReader reader, const ConfigLines& lines,
                      CheckerConfig& config);

// Finds and reads TWINWARD.CFG, fills config and lines, shows the
// "Processed" line and stops on "Nothing to do!".
void loadConfig(Sys& sys, ConfigReader reader, CheckerConfig& config, ConfigLines& lines);

// Applies every SET... key of the lines to the record, in file order; a bad
// number ends the run with "Numeric format incorrect on line #n of
// TWINWARD.CFG".
void applyTwitValues(Console& con, const ConfigLines& lines, UserRecord& rec);

}  // namespace twin
