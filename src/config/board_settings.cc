/*
 * Turns the bytes of TWINWARD.CFG into settings. Comment lines are dropped, the rest are split
 * into key and value, and each known key is applied in file order, so a repeated key usually takes
 * its last value while allowed phones accumulate. For the checker, a second pass over the same
 * lines collects the SET... keys as a list of actions. Bad values are thrown as ConfigFailure,
 * which gets the file's path in settingsFromBytes.
 */
#include "config/board_settings.h"

#include <algorithm>
#include <cstdlib>

#include "config/settings_keys.h"
#include "host/host_paths.h"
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
    // Only one CR is dropped, and the test against start keeps an empty line from looking at the
    // byte before it, which belongs to the previous line or lies before the buffer.
    if (end > start && bytes[end - 1] == '\r') --end;
    lines.emplace_back(bytes.substr(start, end - start));
    start = i + 1;
  }
  // A closing LF adds no empty line: "a\n" gives one line, "a\n\n" gives two.
  if (start < bytes.size()) lines.emplace_back(bytes.substr(start));
  return lines;
}

// Lines starting with ";" are comments.
ConfigLines splitConfigLines(std::string_view bytes) {
  // Blank lines are kept and count in the line index. Only a ";" in the first column makes a
  // comment.
  ConfigLines lines;
  for (std::string& line : splitAllConfigLines(bytes))
    if (line.empty() || line[0] != ';') lines.push_back(std::move(line));
  return lines;
}

KeyValue splitKeyValue(std::string_view line) {
  size_t eq = line.find('=');
  // An empty key means the line holds no setting. Otherwise the first "=" splits the line and
  // stays with the key: "a=b=c" gives "A=" and "B=C".
  if (eq == std::string_view::npos) return KeyValue{};
  return KeyValue{trimLeading(upperCase(line.substr(0, eq + 1))),
                  trimTrailing(upperCase(line.substr(eq + 1)))};
}

namespace {

// A start-up key's value that breaks its rule, at its first wrong character.
[[noreturn]] void badNumber(const KeyValue& kv, size_t index, int position) {
  // The index counts kept lines from 0, so the reported line is numbered from 1 among the lines
  // left once comments are gone.
  throw ConfigFailure{.kind = ConfigFailure::Kind::BadNumber, .line = int32_t(index + 1), .key = kv.key,
                      .value = kv.value, .position = position};
}

int32_t numberSetting(const KeyValue& kv, size_t index) {
  NumberParse p = parseNumber(kv.value);
  if (!p.ok) badNumber(kv, index, p.errorPos);
  return p.value;
}

// Any other value leaves both switches as they were.
void applySysopMail(const Text& value, BoardSettings& c) {
  if (value == "YES") {
    c.sysopMailOnly = true;
    c.useMailingList = false;
  } else if (value == "LIST") {
    c.sysopMailOnly = true;
    c.useMailingList = true;
  } else if (value == "NO") {
    c.sysopMailOnly = false;
    c.useMailingList = true;
  }
}

// Applies one start-up key, the kept line index'th; the SET... keys are
// read apart (parseTwitActions).
void applyKey(const SettingKey& k, const KeyValue& kv, size_t index, BoardSettings& c) {
  switch (k.kind) {
    // Any value except NO turns the switch on, even an empty one. Values arrive in upper case, so
    // "no" works too.
    case SettingKind::Switch: c.*k.onOff = kv.value != "NO"; break;
    case SettingKind::Restrict:
    case SettingKind::TwitCount: c.*k.count = numberSetting(kv, index); break;
    case SettingKind::Exempt: c.twitExemptLevel = lowSixteenBits(numberSetting(kv, index)); break;
    case SettingKind::SysopMail: applySysopMail(kv.value, c); break;
    // Once the slots are full, further numbers are ignored without a failure.
    case SettingKind::AllowPhone:
      // The lister's scan does not use them; they keep its RESTRICT.CBV
      // lines clear of the numbers the sysop exempted.
      if (c.allowedPhoneCount < kAllowedPhoneSlots)
        c.allowedPhones[size_t(c.allowedPhoneCount++)] = leftPart(kv.value, 12);
      break;
    case SettingKind::Similar: {
      SimilarValue v = similarScoreValue(kv.value);
      if (!v.ok) badNumber(kv, index, v.errorPos);
      c.similarScore = v.score;
      break;
    }
    default: break;
  }
}

}  // namespace

SimilarValue similarScoreValue(std::string_view value) {
  // Leading spaces are skipped, as the host's numbers skip them
  // ("SIMILAR= 0.8").
  size_t dots = 0, i = value.find_first_not_of(' ');
  // A blank value must start at its end, because substr throws when given npos.
  if (i == std::string_view::npos) i = value.size();
  const size_t start = i;
  for (; i < value.size(); ++i) {
    // The first dot passes; a second falls through to the digit test and stops the loop. "0.8.1"
    // stops at index 3 and reports position 4.
    if (value[i] == '.' && dots++ == 0) continue;
    if (value[i] < '0' || value[i] > '9') break;
  }
  SimilarValue v;
  const std::string_view score = value.substr(start);
  if (i == value.size() && !score.empty() && score != ".") v.score = std::strtod(std::string(score).c_str(), nullptr);
  // The range test also catches text that was never converted, through the score's initial value.
  // "1.5" is read to its end but is above 1, so its error position is 4, just past the text.
  v.ok = v.score >= 0 && v.score <= 1;
  if (!v.ok) v.errorPos = int(std::min(i, value.size())) + 1;
  return v;
}

void applyConfigLines(ConfigReader reader, const ConfigLines& lines, BoardSettings& config) {
  for (size_t i = 0; i < lines.size(); ++i) {
    KeyValue kv = splitKeyValue(lines[i]);
    const SettingKey* k = kv.key.empty() ? nullptr : findSettingKey(kv.key);
    // The lister skips checker-only keys before their values are parsed, so a bad number in one
    // cannot stop it.
    if (!k || (reader == ConfigReader::Lister && k->readers == SettingReaders::CheckerOnly)) continue;
    applyKey(*k, kv, i, config);
  }
}

TwitParse parseTwitActions(const ConfigLines& lines) {
  TwitParse out;
  using Field = TwitAction::Field;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    KeyValue kv = splitKeyValue(line);
    const SettingKey* k = kv.key.empty() ? nullptr : findSettingKey(kv.key);
    if (!k) continue;
    TwitAction a;
    if (k->kind == SettingKind::SetLevel || k->kind == SettingKind::SetCredits) {
      NumberParse p = parseNumber(kv.value);
      if (!p.ok) {
        // Counted from 1, so that 0 can mean no bad line. A bad number ends the parse at once,
        // while an unusable flag letter below only skips its line.
        out.badLine = int32_t(i + 1);
        return out;
      }
      bool level = k->kind == SettingKind::SetLevel;
      a.field = level ? Field::SecurityLevel : Field::Credits;
      // The level is stored as a 16-bit field, so it is narrowed here; credits keep the full
      // value.
      a.number = level ? lowSixteenBits(p.value) : p.value;
    } else if (k->kind == SettingKind::SetFlagOn || k->kind == SettingKind::SetFlagOff) {
      std::optional<char> letter = flagLetter(kv.value);
      if (!letter) continue;
      a.field = k->kind == SettingKind::SetFlagOn ? Field::FlagOn : Field::FlagOff;
      a.letter = *letter;
    } else if (k->kind == SettingKind::SetExtra) {
      // The text as written: case kept, nothing trimmed.
      a.field = Field::Extra;
      a.extra = k->extra;
      // Taken from the raw line because the split value is already upper-cased and trimmed. The
      // "=" is certain to exist, since a key was found. At most 12 bytes are kept.
      a.text = Text(std::string_view(line).substr(line.find('=') + 1, 12));
    } else {
      continue;
    }
    // Repeated fields stay in the list in file order, which is what lets the last value win when
    // the actions are applied.
    out.actions.push_back(a);
  }
  return out;
}

BoardSettings settingsFromBytes(ConfigReader reader, std::string_view bytes, const std::string& path) {
  ConfigLines lines = readingInMemory(path, [&] { return splitConfigLines(bytes); });
  BoardSettings config;
  try {
    // The line functions do not know the path. The failure is caught by reference, so the bare
    // throw passes on the same object with the path filled in.
    applyConfigLines(reader, lines, config);
  } catch (ConfigFailure& f) {
    f.file = path;
    throw;
  }
  // Tested only after every line is applied, since a later line may turn a category back on.
  if (!config.checkHandles && !config.checkNames && !config.checkPhones && !config.checkPasswords)
    throw ConfigFailure{.kind = ConfigFailure::Kind::NothingToDo, .file = path};
  // Other readers leave here, so a bad SET... number stops only the checker.
  if (reader != ConfigReader::Checker) return config;
  TwitParse twit = parseTwitActions(lines);
  if (twit.badLine > 0) {
    const KeyValue kv = splitKeyValue(lines[size_t(twit.badLine - 1)]);
    throw ConfigFailure{.kind = ConfigFailure::Kind::BadSetNumber, .file = path, .line = twit.badLine, .key = kv.key};
  }
  config.twitActions = std::move(twit.actions);
  return config;
}

SettingsRead readSettings(FileSystem& fs, ConfigReader reader) {
  SettingsRead out;
  out.path = findHostFile(fs, "TWINWARD.CFG", searchListWithPath(true));
  if (out.path.empty()) throw ConfigFailure{};
  const std::string bytes = readingInMemory(out.path, [&] { return readWholeFile(fs, out.path, OpenMode::Read); });
  out.settings = settingsFromBytes(reader, bytes, out.path);
  return out;
}

}  // namespace twin
