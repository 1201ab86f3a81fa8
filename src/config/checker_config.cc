/*
 * Reads TWINWARD.CFG for the checker or the lister and fills a CheckerConfig. loadConfig drives
 * the rest: it finds the file, splits it into kept lines, then runs over them with
 * applyConfigLines for the start-up keys and, for the checker, again with parseTwitActions for the
 * SET... lines. Both passes cut a line with splitKeyValue, so keys match without regard to case.
 * Bad start-up numbers are reported at once through the console, while parseTwitActions only
 * returns the number of the bad line and leaves the report to loadConfig.
 */
#include "config/checker_config.h"

#include <algorithm>
#include <cstdlib>

#include "kit/colour_codes.h"
#include "kit/colour_console.h"
#include "kit/fatal_display.h"
#include "kit/number_syntax.h"
#include "platform/text_file.h"

namespace twin {

// Each LF ends a line; the byte before it is dropped when it is a CR.  Bytes
// after the last LF form a last line.
std::vector<std::string> splitAllConfigLines(std::string_view bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\n') continue;
    size_t end = i;
    // The test end > start keeps the look back inside this line. For an LF at the very start of
    // the file it would otherwise read before the buffer.
    if (end > start && bytes[end - 1] == '\r') --end;
    lines.emplace_back(bytes.substr(start, end - start));
    start = i + 1;
  }
  // A file that ends in LF gets no extra empty line, and an empty file gives no lines.
  if (start < bytes.size()) lines.emplace_back(bytes.substr(start));
  return lines;
}

// Lines starting with ";" are comments.
ConfigLines splitConfigLines(std::string_view bytes) {
  // Only a ";" in the first column drops a line; one after leading spaces is kept. Empty lines are
  // kept too, so they count in the line numbers.
  ConfigLines lines;
  for (std::string& line : splitAllConfigLines(bytes))
    if (line.empty() || line[0] != ';') lines.push_back(std::move(line));
  return lines;
}

// A line without "=" gives an empty key, which callers take as nothing to apply. " names=no "
// gives "NAMES=" and "NO", but "names= no" gives " NO", since leading spaces of the value stay; a
// switch compares with exactly "NO" and so stays on.
KeyValue splitKeyValue(std::string_view line) {
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return KeyValue{};
  return KeyValue{trimLeading(upperCase(line.substr(0, eq + 1))),
                  trimTrailing(upperCase(line.substr(eq + 1)))};
}

namespace {

// Relies on numericFormatError ending the run: p.value means nothing after a failed parse.
int32_t numberSetting(Console& con, const Text& value) {
  NumberParse p = parseNumber(value);
  if (!p.ok) numericFormatError(con, value, p.errorPos);
  return p.value;
}

// Applies one key that both programs read; true when it was one of them.
bool applySharedKey(Console& con, const KeyValue& kv, CheckerConfig& c) {
  if (kv.key == "HANDLES=") c.checkHandles = kv.value != "NO";
  else if (kv.key == "NAMES=") c.checkNames = kv.value != "NO";
  else if (kv.key == "PHONE=") c.checkPhones = kv.value != "NO";
  else if (kv.key == "PASSWORDS=") c.checkPasswords = kv.value != "NO";
  else if (kv.key == "RESTRICT=") c.restrictThreshold = numberSetting(con, kv.value);
  else if (kv.key == "ALLOWPHONE=") {
    // The lister's scan does not use them; they keep its RESTRICT.CBV
    // lines clear of the numbers the sysop exempted.
    if (c.allowedPhoneCount < kAllowedPhoneSlots)
      c.allowedPhones[size_t(c.allowedPhoneCount++)] = leftPart(kv.value, 12);
  } else return false;
  // Also reached by an ALLOWPHONE= line once all 25 slots are taken: its number is ignored, but
  // the key still counts as handled.
  return true;
}

// SIMILAR='s value, or a bad number at its first wrong character.
double similarSetting(Console& con, const Text& value) {
  SimilarValue v = similarScoreValue(value);
  if (!v.ok) numericFormatError(con, value, v.errorPos);
  return v.score;
}

// Unknown keys, and the SET... keys that parseTwitActions takes later, fall through without
// effect.
void applyCheckerKey(Console& con, const KeyValue& kv, CheckerConfig& c) {
  // The two flags are set together. Any other value leaves both as the defaults or an earlier line
  // put them.
  if (kv.key == "SYSOPMAILONLY=") {
    if (kv.value == "YES") {
      c.sysopMailOnly = true;
      c.useMailingList = false;
    } else if (kv.value == "LIST") {
      c.sysopMailOnly = true;
      c.useMailingList = true;
    } else if (kv.value == "NO") {
      c.sysopMailOnly = false;
      c.useMailingList = true;
    }
  } else if (kv.key == "TWITALL=") {
    c.twitAll = kv.value != "NO";
  } else if (kv.key == "TWITHANDLES=") {
    c.twitHandles = numberSetting(con, kv.value);
  } else if (kv.key == "TWITNAMES=") {
    c.twitNames = numberSetting(con, kv.value);
  } else if (kv.key == "TWITPHONE=") {
    c.twitPhone = numberSetting(con, kv.value);
  } else if (kv.key == "TWITPASSWORDS=") {
    c.twitPasswords = numberSetting(con, kv.value);
  } else if (kv.key == "TWITEXEMPTSL=") {
    // Keeps the low 16 bits as a signed number: 65535 becomes -1 and 40000 becomes -25536.
    c.twitExemptLevel = int16_t(uint16_t(uint32_t(numberSetting(con, kv.value)) & 0xFFFF));
  } else if (kv.key == "SIMILAR=") {
    c.similarScore = similarSetting(con, kv.value);
  }
}

}  // namespace

SimilarValue similarScoreValue(std::string_view value) {
  size_t dots = 0, i = 0;
  for (; i < value.size(); ++i) {
    // Only the first "." passes; a second one fails the digit test below and ends the scan there.
    if (value[i] == '.' && dots++ == 0) continue;
    if (value[i] < '0' || value[i] > '9') break;
  }
  SimilarValue v;
  // Text that fails the scan keeps the score of -1, which the range test then rejects. The copy
  // gives strtod the closing zero byte that a view may lack.
  if (i == value.size() && !value.empty() && value != ".") v.score = std::strtod(std::string(value).c_str(), nullptr);
  v.ok = v.score >= 0 && v.score <= 1;
  // "0.8x" gives position 4. "1.5" has no wrong character but is out of range, so it gives 4 as
  // well, one past its end.
  if (!v.ok) v.errorPos = int(std::min(i, value.size())) + 1;
  return v;
}

void applyConfigLines(Console& con, ConfigReader reader, const ConfigLines& lines,
                      CheckerConfig& config) {
  // When a key that holds one value is repeated, the last line wins.
  for (const std::string& line : lines) {
    KeyValue kv = splitKeyValue(line);
    if (kv.key.empty()) continue;
    if (applySharedKey(con, kv, config)) continue;
    // The lister never parses the checker's values, so a bad number in TWITNAMES= cannot stop it.
    if (reader == ConfigReader::Checker) applyCheckerKey(con, kv, config);
  }
}

TwitParse parseTwitActions(const ConfigLines& lines) {
  TwitParse out;
  using Field = TwitAction::Field;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    KeyValue kv = splitKeyValue(line);
    TwitAction a;
    if (kv.key == "SETTWITSL=" || kv.key == "SETTWITCREDITS=") {
      NumberParse p = parseNumber(kv.value);
      if (!p.ok) {
        // Counts kept lines only: with one comment line above it, the file's second line is
        // reported as 1. Parsing stops here, and the actions gathered so far stay in the result.
        out.badLine = int32_t(i + 1);
        return out;
      }
      bool level = kv.key == "SETTWITSL=";
      a.field = level ? Field::SecurityLevel : Field::Credits;
      // A level wraps to 16 bits as TWITEXEMPTSL= does; credits keep the full number.
      a.number = level ? int16_t(uint16_t(uint32_t(p.value) & 0xFFFF)) : p.value;
    } else if (kv.key == "SETTWITFLAGON=" || kv.key == "SETTWITFLAGOFF=") {
      // The letter must follow the "=" directly; anything else names no flag.
      if (kv.value.empty() || kv.value[0] < 'A' || kv.value[0] > 'Z') continue;
      a.field = kv.key == "SETTWITFLAGON=" ? Field::FlagOn : Field::FlagOff;
      a.letter = kv.value[0];
    } else if (kv.key.size() == 10 && kv.key.compare(0, 8, "SETEXTRA") == 0 && kv.key[8] >= '1' &&
               kv.key[8] <= '8') {
      // The text as written: case kept, nothing trimmed.
      a.field = Field::Extra;
      a.extra = kv.key[8] - '0';
      // Cut from the line itself because kv.value is already upper-cased and trimmed. The key
      // matched, so an "=" is present, and nothing after it gives an empty text.
      a.text = Text(std::string_view(line).substr(line.find('=') + 1, 12));
    } else {
      continue;
    }
    out.actions.push_back(a);
  }
  return out;
}

void loadConfig(Sys& sys, ConfigReader reader, CheckerConfig& config) {
  std::string path = findHostFile(sys.fs, "TWINWARD.CFG", searchListWithPath(true));
  if (path.empty()) fatalError(sys.con, "TWINWARD.CFG not found!");
  ConfigLines lines =
      readingInMemory(path, [&] { return splitConfigLines(readWholeFile(sys.fs, path, OpenMode::Read)); });
  applyConfigLines(sys.con, reader, lines, config);
  int row = reader == ConfigReader::Checker ? 8 : 7;
  writeCodedAt(sys.con, row, 3, bullet("Processed TwinWard.Cfg"));
  // Tested after all start-up keys are applied, since a later line can switch a comparison back
  // on.
  if (!config.checkHandles && !config.checkNames && !config.checkPhones && !config.checkPasswords)
    fatalError(sys.con, "Nothing to do!");
  // The lister leaves before the SET... lines are parsed, so their numbers cannot end its run.
  if (reader != ConfigReader::Checker) return;
  TwitParse twit = parseTwitActions(lines);
  if (twit.badLine > 0)
    fatalError(sys.con, "Numeric format incorrect on line #" + intToText(twit.badLine) + " of TWINWARD.CFG");
  config.twitActions = std::move(twit.actions);
}

}  // namespace twin
