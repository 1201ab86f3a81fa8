/*
 * Explains what each line of TWINWARD.CFG does, which settings each of the two programs ends up
 * with, and where each would stop if run now. checkConfigLines judges the lines from their bytes
 * alone, carrying a LineState along; checkSettings then passes its notes, the settings in effect
 * and the state of the board's files through one Writer, which gathers the text and counts errors
 * and warnings. The Writer also keeps the first stop of each program, so the checks have to follow
 * the programs' start-up order. The line errors are counted before the settings are read, because
 * a stop they already account for is reported as a mere note.
 */
#include "toolbox/settings_check.h"


#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>

#include "config/settings_keys.h"
#include "frame/settings_screen.h"
#include "frame/terminal_text.h"
#include "host/host_failure.h"
#include "host/host_paths.h"
#include "host/network_lookup.h"
#include "host/user_file.h"
#include "kit/fatal_display.h"
#include "kit/number_syntax.h"
#include "platform/directories.h"
#include "platform/dos_path.h"
#include "platform/sys.h"

namespace twin {

namespace {

// The message an orderly stop would show, without its colour codes.
std::string stopText(const RunStop& stop) {
  // The final newline goes because callers put this text in the middle of a line of their own.
  std::string line = errorLine({}, stop.message);
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

// The programs' own message for a value that is no number.
std::string numberMessage(const Text& value, int position) { return stopText(numericFormatStop(value, position)); }

std::string quoted(std::string_view hostText) { return "\"" + glyphText(hostText) + "\""; }

// The state carried from line to line: where each key was last given and
// how many ALLOWPHONE= lines were taken.
struct LineState {
  // Holds the number that leaves comment lines out, as LineCheck::number does, and not the line of
  // the file.
  std::map<std::string, int> lastLine;
  int allowedPhones = 0;
};

// These three only collect notes on the line; they are counted when checkSettings hands them to
// Writer::add.
void note(LineCheck& c, std::string text) { c.notes.push_back({Severity::Note, std::move(text)}); }
void warn(LineCheck& c, std::string text) { c.notes.push_back({Severity::Warning, std::move(text)}); }
void error(LineCheck& c, std::string text) { c.notes.push_back({Severity::Error, std::move(text)}); }

// A key the programs do not know: why, and what the sysop may have meant.
void explainUnknown(LineCheck& c, const KeyValue& kv) {
  // Blanks are taken out wherever they stand in the key. If that turns it into a known key, the
  // blanks alone made it unknown, and the warning can name the key that was meant.
  std::string squeezed;
  for (char ch : kv.key)
    if (ch != ' ' && ch != '\t') squeezed += ch;
  // keptLines has removed the lines whose first character is ";", so one that leads the key here
  // stood further to the right in its line.
  if (!kv.key.empty() && kv.key[0] == ';') {
    warn(c, "not a comment: only a \";\" in the first column starts one; the line matches no key");
  } else if (squeezed != kv.key && findSettingKey(squeezed)) {
    warn(c, "a space before \"=\" makes the key " + quoted(kv.key) + " unknown: " + std::string(squeezed) +
                " keeps its value");
  } else {
    warn(c, "unknown key " + quoted(kv.key) + ": ignored");
  }
}

// Only NO turns a switch off. Any other value leaves it on, so OFF or an empty value draws a
// warning, while YES and NO get a plain note.
void explainSwitch(LineCheck& c, const SettingKey& k, const Text& value) {
  bool on = value != "NO";
  if (value != "NO" && value != "YES")
    warn(c, "the value " + quoted(value) + " is not NO, so " + std::string(k.what) + " is on");
  else
    note(c, std::string(k.what) + (on ? " on" : " off"));
}

// Which programs stop on a bad number of the key.
const char* whoStops(const SettingKey& k) {
  return k.readers == SettingReaders::Both ? "twinward and twinroll stop here"
                                           : "twinward stops here (twinroll ignores the key)";
}

// Parses a number as the programs do; a refused one is an error naming
// which program stops.
std::optional<int32_t> explainNumber(LineCheck& c, const SettingKey& k, const Text& value) {
  // An empty result means the error is already noted, so callers just return and add nothing.
  NumberParse p = parseNumber(value);
  if (p.ok) return p.value;
  std::string text = numberMessage(value, p.errorPos) + ": " + whoStops(k);
  // The value runs on past a ";", so something like "3 ;matches" is refused as a whole; the hint
  // is added only when a refused value holds a semicolon.
  if (value.find(';') != std::string::npos) text += " (the programs take no comment after a value)";
  error(c, text);
  return std::nullopt;
}

// Zero and negative values are both off, but zero gets a warning because it can be read as the
// lowest threshold. showSettings folds the two into "never".
void explainTwitCount(LineCheck& c, const SettingKey& k, const Text& value) {
  std::optional<int32_t> n = explainNumber(c, k, value);
  if (!n) return;
  if (*n > 0)
    note(c, "twits from " + std::to_string(*n) + (*n == 1 ? " match" : " matches") + " of " + std::string(k.what) +
                " on");
  else if (*n == 0)
    warn(c, std::string(k.key) + "0 never twits: twitting takes 1 or more (0 and below are off)");
  else
    note(c, "never twits for " + std::string(k.what));
}

// Unlike in explainTwitCount, zero is a working threshold here: zero matches are reached on every
// run. Only a negative value turns the list off.
void explainRestrict(LineCheck& c, const SettingKey& k, const Text& value) {
  std::optional<int32_t> n = explainNumber(c, k, value);
  if (!n) return;
  if (*n < 0)
    note(c, "phone numbers never go to RESTRICT.CBV");
  else if (*n == 0)
    warn(c, "RESTRICT=0 acts on every run: the checked account's phone numbers go to RESTRICT.CBV "
            "even without a phone match (a negative value turns it off)");
  else
    note(c, "phone numbers go to RESTRICT.CBV from " + std::to_string(*n) + " phone matches on");
}

void explainExempt(LineCheck& c, const SettingKey& k, const Text& value) {
  std::optional<int32_t> n = explainNumber(c, k, value);
  if (!n) return;
  // The cut can change the level silently, even its sign: 65546 becomes 10 and 40000 becomes
  // -25536. The warning shows the level that really applies, and the note below uses it too.
  int16_t level = lowSixteenBits(*n);
  if (level != *n) warn(c, "only the low 16 bits are kept: the level is " + std::to_string(level));
  note(c, "accounts of security level " + std::to_string(level) + " and above are never twitted");
}

// An unknown value is a warning and not an error, since no program stops on it: whatever applied
// before the line goes on applying.
void explainSysopMail(LineCheck& c, const Text& value) {
  if (value == "YES")
    note(c, "the report goes to the sysop only; no notice to the account");
  else if (value == "LIST")
    note(c, "the report goes to the sysop and the mailing list TWINROLL.REP; no notice to the account");
  else if (value == "NO")
    note(c, "the report goes to the sysop and the mailing list TWINROLL.REP; the account gets its notice");
  else
    warn(c, "the value " + quoted(value) + " is not YES, LIST or NO: it changes nothing");
}

void explainAllowPhone(LineCheck& c, LineState& s, const Text& value) {
  // The count goes up for ignored lines too, so once the slots are full each further line gets the
  // warning.
  if (++s.allowedPhones > kAllowedPhoneSlots) {
    warn(c, "beyond the " + std::to_string(kAllowedPhoneSlots) + " ALLOWPHONE= lines kept: ignored");
    return;
  }
  // "555-123-45678" has 13 characters and is kept as "555-123-4567". A space after "=" takes up
  // one of the 12 places.
  Text kept = leftPart(value, 12);
  if (value.size() > 12) warn(c, "only the first 12 characters are kept: " + quoted(kept));
  if (!kept.empty() && kept[0] == ' ') warn(c, "the spaces after \"=\" are part of the number");
  note(c, quoted(kept) + " never counts as a phone match nor goes to RESTRICT.CBV");
}

// A valid score as the report shows scores (0.80), or with every digit the
// sysop wrote where two places would round it (0.855, 0.0000001).
std::string shownScore(const Text& value) {
  // find_first_not_of gives npos for a value of spaces only; the minimum turns that into the
  // length, so that substr yields an empty string and does not throw.
  std::string digits(value.substr(std::min(value.size(), value.find_first_not_of(' '))));
  size_t dot = digits.find('.');
  // More than two decimals means a length above dot + 3. "0.8000" loses zeros until it is "0.80"
  // and goes on to the rounding below; "0.8550" ends as "0.855" and is returned as it is; ".855"
  // gets a leading 0.
  if (dot != std::string::npos) {
    while (digits.size() > dot + 3 && digits.back() == '0') digits.pop_back();
    if (digits.size() > dot + 3) return (dot == 0 ? "0" : "") + digits;
  }
  char score[16];
  // Reached with two decimals or fewer, so rounding to two places hides no digit: "0.8" comes out
  // as "0.80". The value must have passed similarScoreValue before, as explainSimilar sees to.
  std::snprintf(score, sizeof score, "%.2f", similarScoreValue(value).score);
  return score;
}

void explainSimilar(LineCheck& c, const Text& value) {
  SimilarValue v = similarScoreValue(value);
  // The message gives c.number, the count without comment lines. Where that differs from the line
  // of the file, checkSettings prints both in the heading above it.
  if (!v.ok) {
    error(c, "Numeric format incorrect on line #" + std::to_string(c.number) +
                 " of TWINWARD.CFG (a score from 0 to 1, such as 0.8): twinward stops here");
    return;
  }
  if (v.score == 0) {
    note(c, "0: no likely duplicates are reported (as without the key)");
    return;
  }
  note(c, "the sysop's report also lists the likely duplicates the exact rules miss, scored " + shownScore(value) +
              " or more (as twinhost similar --account N finds them); they are never twitted, restricted or "
              "told; twinroll ignores the key");
}

// Takes the SET... kinds, which checkConfigLines sends here through its default case: numbers
// first, then flags, and whatever is left as text. A new kind without a case of its own would land
// in the text branch.
void explainSet(LineCheck& c, const SettingKey& k, const KeyValue& kv, const std::string& line) {
  if (k.kind == SettingKind::SetLevel || k.kind == SettingKind::SetCredits) {
    NumberParse p = parseNumber(kv.value);
    if (!p.ok) {
      error(c, "Numeric format incorrect on line #" + std::to_string(c.number) +
                   " of TWINWARD.CFG: twinward stops here, before any account is read");
      return;
    }
    int32_t v = p.value;
    // Only the level is cut to 16 bits; credits keep the full 32-bit number.
    if (k.kind == SettingKind::SetLevel) {
      int16_t level = lowSixteenBits(v);
      if (level != v) warn(c, "only the low 16 bits are kept: the level is " + std::to_string(level));
      v = level;
    }
    note(c, "twitting sets the " + std::string(k.what) + " to " + std::to_string(v));
  } else if (k.kind == SettingKind::SetFlagOn || k.kind == SettingKind::SetFlagOff) {
    // A missing letter is a warning, since the line then does nothing, whereas a bad number above
    // stops twinward.
    std::optional<char> letter = flagLetter(kv.value);
    if (!letter) {
      warn(c, "names no flag (a letter A to Z must follow \"=\" directly): it changes nothing");
      return;
    }
    note(c, std::string("twitting turns flag ") + *letter + " " + std::string(k.what));
  } else {
    // Taken from the line itself and not from kv.value, because this text counts exactly as typed,
    // case and spaces included. The first "=" ends the key, so a later one belongs to the text:
    // after "=", "a=b" is kept whole.
    std::string_view raw = std::string_view(line).substr(line.find('=') + 1);
    if (raw.size() > 12) warn(c, "only the first 12 characters after \"=\" are kept");
    note(c, "twitting sets extra " + std::string(k.what) + " to " + quoted(raw.substr(0, 12)) +
                " (as written: case kept, nothing trimmed)");
  }
}

// Splits the file as the programs do, keeping the file's line numbers.
struct NumberedLine {
  int fileLine;
  std::string text;
};
std::vector<NumberedLine> keptLines(std::string_view bytes) {
  std::vector<NumberedLine> out;
  int fileLine = 0;
  for (std::string& line : splitAllConfigLines(bytes)) {
    ++fileLine;
    if (line.empty() || line[0] != ';') out.push_back({fileLine, std::move(line)});
  }
  return out;
}

}  // namespace

std::vector<LineCheck> checkConfigLines(std::string_view bytes) {
  std::vector<LineCheck> checks;
  LineState state;
  int number = 0;
  for (const NumberedLine& l : keptLines(bytes)) {
    LineCheck c;
    c.number = ++number;
    c.fileLine = l.fileLine;
    c.text = l.text;
    KeyValue kv = splitKeyValue(l.text);
    const SettingKey* k = kv.key.empty() ? nullptr : findSettingKey(kv.key);
    // Tested before the missing key, because a blank line has no key either and would otherwise be
    // warned about.
    if (trimTrailing(l.text).empty()) {
      note(c, "blank");
    } else if (kv.key.empty()) {
      std::string_view t = l.text;
      if (t.find_first_not_of(' ') != std::string_view::npos && t[t.find_first_not_of(' ')] == ';')
        warn(c, "not a comment: only a \";\" in the first column starts one; the line matches no key");
      else
        warn(c, "no \"=\": the line matches no key");
    } else if (!k) {
      explainUnknown(c, kv);
    } else {
      // Keys for which everyLineCounts holds are spared this warning, because a second line adds
      // to the first and does not replace it.
      if (auto prev = state.lastLine.find(kv.key); prev != state.lastLine.end() && !everyLineCounts(*k))
        warn(c, "given before on line " + std::to_string(prev->second) + ": this later line wins");
      // Stored after the test, so a third line for a key names the second one and not the first.
      state.lastLine[kv.key] = c.number;
      switch (k->kind) {
        case SettingKind::Switch: explainSwitch(c, *k, kv.value); break;
        case SettingKind::Restrict: explainRestrict(c, *k, kv.value); break;
        case SettingKind::TwitCount: explainTwitCount(c, *k, kv.value); break;
        case SettingKind::Exempt: explainExempt(c, *k, kv.value); break;
        case SettingKind::SysopMail: explainSysopMail(c, kv.value); break;
        case SettingKind::AllowPhone: explainAllowPhone(c, state, kv.value); break;
        case SettingKind::Similar: explainSimilar(c, kv.value); break;
        default: explainSet(c, *k, kv, l.text); break;
      }
    }
    checks.push_back(std::move(c));
  }
  return checks;
}

namespace {

// The report as it is written, with its counts.
struct Writer {
  SettingsCheck out;
  void line(const std::string& s) { out.text += s + "\n"; }
  // The only place where errors and warnings are counted, so a problem written through line()
  // would be missing from the totals and the exit code.
  void add(Severity sev, const std::string& indent, const std::string& text) {
    if (sev == Severity::Warning) ++out.warnings;
    if (sev == Severity::Error) ++out.errors;
    const char* mark = sev == Severity::Error ? "error: " : sev == Severity::Warning ? "warning: " : "";
    line(indent + mark + text);
  }
  // A program's stop: an error of its own unless a line was already
  // reported as the reason.
  void stop(const std::string& text) { add(lineErrors > 0 ? Severity::Note : Severity::Error, "  ", text); }
  // Set by checkSettings once the settings lines are reported and zero before that. From then on,
  // a value above zero makes stop() write notes.
  int lineErrors = 0;
  // Where each program stops first, in the order of its start-up; empty
  // while it gets further.
  std::string twinwardStop, twinrollStop;
  // Stays 0 when USERFILE.DAT is missing, unreadable or empty; showFirstStops then names no range
  // of user numbers.
  int32_t userCount = 0;
  // Notes the first stop of a program.
  static void firstStop(std::string& stop, const std::string& why) {
    // Later reasons are dropped, so the order of the calls decides which stop is shown.
    if (stop.empty()) stop = why;
  }
};

const char* onOff(bool b) { return b ? "on" : "off"; }

// For example -1 gives "never", 0 "on every run" and 3 "from 3 matches on". Callers whose zero
// means off must pass a negative number.
std::string threshold(int32_t n, const char* what) {
  if (n < 0) return "never";
  if (n == 0) return std::string("on every run");
  return "from " + std::to_string(n) + " " + what + " on";
}

// The settings a program ends with; nullopt, with the error, when it stops.
std::optional<BoardSettings> effectiveConfig(Writer& w, FileSystem& fs, ConfigReader reader, const char* program) {
  // A reference into the Writer, so that both handlers below fill the field of the program whose
  // settings are being read.
  std::string& first = reader == ConfigReader::Checker ? w.twinwardStop : w.twinrollStop;
  try {
    return readSettings(fs, reader).settings;
  } catch (const ConfigFailure& f) {
    const std::string stop = stopText(settingsStop(f));
    w.stop(std::string(program) + " stops: " + stop);
    // The file is named only here: the closing summary shows the reason far from the settings it
    // came from.
    Writer::firstStop(first, stop + " (TWINWARD.CFG)");
  } catch (const IoError& e) {
    w.stop(std::string(program) + " stops: " + ioErrorText(e));
    Writer::firstStop(first, ioErrorText(e));
  }
  return std::nullopt;
}

void showSettings(Writer& w, FileSystem& fs) {
  w.line("");
  w.line("Settings in effect");
  // Each program's settings are read separately because twinroll ignores some keys. A bad value in
  // one of those stops twinward alone, and the other block is still shown.
  if (std::optional<BoardSettings> c = effectiveConfig(w, fs, ConfigReader::Checker, "twinward")) {
    w.line("  twinward:");
    w.line(std::string("    compares handles ") + onOff(c->checkHandles) + ", real names " + onOff(c->checkNames) +
           ", phones " + onOff(c->checkPhones) + ", passwords " + onOff(c->checkPasswords));
    // Handed over unchanged, unlike the twit counts below, because zero really does mean every run
    // here.
    w.line("    RESTRICT.CBV: " + threshold(c->restrictThreshold, "phone matches"));
    // Counts of 0 and below are off, so each goes in as -1; a plain 0 would be shown as "on every
    // run".
    w.line("    twits on handles " + threshold(c->twitHandles > 0 ? c->twitHandles : -1, "matches") +
           ", real names " + threshold(c->twitNames > 0 ? c->twitNames : -1, "matches") + ", phones " +
           threshold(c->twitPhone > 0 ? c->twitPhone : -1, "matches") + ", passwords " +
           threshold(c->twitPasswords > 0 ? c->twitPasswords : -1, "matches"));
    w.line(std::string("    twits the matching accounts too: ") + (c->twitAll ? "yes" : "no") +
           "; exempt from security level " + std::to_string(c->twitExemptLevel));
    w.line("    twitting writes " + std::to_string(c->twitActions.size()) + " SET... value(s)");
    w.line(std::string("    mail: the report to the sysop") + (c->useMailingList ? " and the mailing list" : "") +
           (c->sysopMailOnly ? "; no notice to the account" : "; a notice to the account"));
    std::string phones;
    for (int i = 0; i < c->allowedPhoneCount; ++i)
      phones += (i ? ", " : "") + quoted(trimTrailing(c->allowedPhones[size_t(i)]));
    w.line("    allowed phones: " + (phones.empty() ? std::string("none") : phones));
  }
  if (std::optional<BoardSettings> c = effectiveConfig(w, fs, ConfigReader::Lister, "twinroll")) {
    w.line("  twinroll:");
    w.line(std::string("    compares handles ") + onOff(c->checkHandles) + ", real names " + onOff(c->checkNames) +
           ", phones " + onOff(c->checkPhones) + ", passwords " + onOff(c->checkPasswords));
    // Without phone comparison twinroll has no matches to reach the threshold with, so the setting
    // is shown as never whatever its number.
    w.line("    RESTRICT.CBV: " + threshold(c->checkPhones ? c->restrictThreshold : -1, "phone matches of an account"));
  }
}

// One directory field: its value, where it lies here, and a drive without
// its variable.
void showDirectory(Writer& w, FileSystem& fs, const char* name, const Text& value) {
  std::string local = hostToLocal(value);
  // An empty path is not looked up. If the lookup finds nothing, the translated path is kept, so
  // that the report still shows where the directory was expected.
  if (!local.empty()) local = lookupPath(fs, local).value_or(local);
  w.line("  " + std::string(name) + " " + quoted(value) + " -> " + glyphText(absolutePath(local)));
  // A zero character means that no drive lacks its variable, and the warning is left out.
  if (char drive = unmappedDrive(value))
    w.add(Severity::Warning, "    ",
          std::string("TWINWARD_DRIVE_") + drive + " is not set: the drive is dropped and the path starts at the root");
  if (!isDirectory(fs, local)) w.add(Severity::Warning, "    ", "no such directory here");
}

// One file the programs look for: where it was found, or what happens
// without it.
void showFile(Writer& w, const std::string& name, const std::string& found, Severity missing,
              const std::string& without) {
  // An empty found means not found. The caller picks the severity: a note where the programs
  // create the file or do without it, an error where they stop.
  if (!found.empty())
    w.line("  " + name + ": " + glyphText(absolutePath(found)));
  else
    w.add(missing, "  ", name + ": not found; " + without);
}

// TWINROLL.TXT, which twinroll creates (or opens) before it reads an
// account: the creation is tried in the check's dry run, which fails where
// the real one would and writes nothing.
void showListReport(Writer& w, FileSystem& fs, const std::string& path) {
  try {
    // Depends on checkSettings having called startDryRun; before that, this line would leave a
    // real file on the board.
    File f = openOrCreateFile(fs, path);
    closeFile(fs, f);
    w.line("  TWINROLL.TXT: twinroll writes " + glyphText(absolutePath(path)));
  } catch (const IoError& e) {
    w.add(Severity::Error, "  ", "TWINROLL.TXT: twinroll stops: " + ioErrorText(e));
    Writer::firstStop(w.twinrollStop, ioErrorText(e));
  }
}

// USERFILE.DAT: where it is and how many accounts it holds.  A board
// without accounts (a new one) takes no user number yet.
void showUserFile(Writer& w, FileSystem& fs, const std::string& found) {
  if (found.empty()) {
    // The early returns here and below leave userCount at 0 and note the stop for both programs,
    // since each of them needs the accounts.
    w.add(Severity::Error, "  ", "USERFILE.DAT: not found; a run that gets this far stops with \"USERFILE.DAT missing!\"");
    Writer::firstStop(w.twinwardStop, "USERFILE.DAT missing!");
    Writer::firstStop(w.twinrollStop, "USERFILE.DAT missing!");
    return;
  }
  uint64_t size = 0;
  try {
    File f = openFile(fs, found, OpenMode::Read);
    FileGuard guard{f};
    size = fileSize(fs, f);
    closeFile(fs, f);
  } catch (const IoError& e) {
    w.add(Severity::Error, "  ", "USERFILE.DAT: " + ioErrorText(e));
    Writer::firstStop(w.twinwardStop, ioErrorText(e));
    Writer::firstStop(w.twinrollStop, ioErrorText(e));
    return;
  }
  // The number comes from the file's size alone; no record is read.
  const int32_t count = userCount(size);
  w.line("  USERFILE.DAT: " + glyphText(absolutePath(found)) + ", " + std::to_string(count) +
         (count == 1 ? " account" : " accounts"));
  // An empty board is expected on a new installation, so it is a warning although both programs
  // stop. On its own it therefore gives exit code 1 and not 2.
  if (count == 0) {
    w.add(Severity::Warning, "    ",
          "no account yet: both programs stop with \"User Number Invalid\" until the board has one "
          "(twinhost import adds accounts, or the host's sign-up)");
    Writer::firstStop(w.twinwardStop, "User Number Invalid (USERFILE.DAT holds no account)");
    Writer::firstStop(w.twinrollStop, "User Number Invalid (USERFILE.DAT holds no account)");
  }
  w.userCount = count;
}

// Where each program stops first when run now, in its start-up order.
void showFirstStops(Writer& w) {
  w.line("");
  w.line("Where a run stops at start-up");
  // With 12 accounts the line begins "twinward N (N from 1 to 12): "; without any, the range is
  // left out.
  const std::string numbers =
      w.userCount > 0 ? " (N from 1 to " + std::to_string(w.userCount) + ")" : std::string();
  w.line("  twinward N" + numbers + ": " + (w.twinwardStop.empty() ? "starts" : "stops: " + w.twinwardStop));
  w.line("  twinroll: " + (w.twinrollStop.empty() ? "starts" : "stops: " + w.twinrollStop));
}

void showBoard(Writer& w, FileSystem& fs) {
  w.line("");
  std::string sysPaths = findHostFile(fs, "SYSPATHS.CFG", searchListWithPath());
  // SYSPATHS.CFG is read before TWINWARD.CFG: a stop here comes first.
  if (sysPaths.empty()) {
    w.add(Severity::Error, "", "SYSPATHS.CFG not found in the current directory or on the PATH: both programs stop");
    // Assigned outright and not through firstStop, because this has to replace a reason already
    // noted for TWINWARD.CFG, which is read later. No directory is known without this file, so the
    // board check ends here.
    w.twinwardStop = w.twinrollStop = "SYSPATHS.CFG not found";
    showFirstStops(w);
    return;
  }
  w.line("Board files (directories from " + glyphText(sysPaths) + ")");
  HostPaths paths;
  try {
    // Both kinds of failure end the check as a missing file does, overwriting any stop noted
    // before, since nothing below can be looked up without the paths.
    paths = readHostPaths(fs);
  } catch (const IoError& e) {
    w.add(Severity::Error, "  ", ioErrorText(e) + ": both programs stop");
    w.twinwardStop = w.twinrollStop = ioErrorText(e);
    showFirstStops(w);
    return;
  } catch (const HostFailure& f) {
    w.add(Severity::Error, "  ", f.message);
    w.twinwardStop = w.twinrollStop = f.message;
    showFirstStops(w);
    return;
  }
  showDirectory(w, fs, "DataDir", dataDir(paths));
  showDirectory(w, fs, "TextDir", textDir(paths));
  showDirectory(w, fs, "WorkDir", workDir(paths));
  showDirectory(w, fs, "MailDir", mailDir(paths));
  std::string work = hostToLocal(workDir(paths));
  // A missing WorkDir has already drawn the warning of showDirectory. The error here comes on top,
  // so that it counts towards the exit code.
  if (!isDirectory(fs, work.empty() ? work : lookupPath(fs, work).value_or(work)))
    w.add(Severity::Error, "  ", "WorkDir is no directory here: twinward cannot write its reports and notices");

  const Text data = dataDir(paths), text = textDir(paths), mail = mailDir(paths);
  // In the order the programs start: twinward looks up network 1 before it
  // reads an account, twinroll opens its report before it does.
  try {
    // Only twinward looks the network up, so a failure leaves twinrollStop alone. Both kinds of
    // failure are caught, so that the remaining files are still reported.
    NetworkInfo net = lookupNetwork(fs, paths, 1);
    w.line("  NETWORKS.LST and NET.1: network 1, this board's node " + quoted(net.HomeNode));
  } catch (const HostFailure& f) {
    const std::string stop = stopText(RunStop{2, bounded(f.message)});
    w.add(Severity::Error, "  ", "NETWORKS.LST and NET.1: twinward stops: " + stop);
    Writer::firstStop(w.twinwardStop, stop + " (NETWORKS.LST and NET.1)");
  } catch (const IoError& e) {
    w.add(Severity::Error, "  ", "NETWORKS.LST and NET.1: twinward stops: " + ioErrorText(e));
    Writer::firstStop(w.twinwardStop, ioErrorText(e));
  }
  showListReport(w, fs, hostCreatePath(fs, data, "TWINROLL.TXT"));
  // An absent file becomes an empty path, which showUserFile takes as not found. It has to come
  // after the two checks above, or its reason would be noted ahead of theirs.
  showUserFile(w, fs, lookForUserFile(fs, paths).value_or(""));
  showFile(w, "EMAIL.DAT", findHostFile(fs, "EMAIL.DAT", mail), Severity::Note,
           "twinward creates it in MailDir with the first local message");
  // The only file in this group whose absence is an error. No first stop is noted for it, because
  // twinward gets through its start-up and fails only at a local message.
  showFile(w, "EMAIL.BIN", findRegularFile(fs, hostFilePath(fs, mail, "EMAIL.BIN")).value_or(""), Severity::Error,
           "twinward stops with an I/O error at the first local message (it never creates it)");
  showFile(w, "SPOOL.NET", findHostFile(fs, "SPOOL.NET", data), Severity::Note,
           "twinward creates it in DataDir with the first network message");
  showFile(w, "RESTRICT.CBV", findHostFile(fs, "RESTRICT.CBV", data), Severity::Note,
           "created in DataDir when phone numbers are first added");
  showFile(w, "TWINROLL.REP", findHostFile(fs, "TWINROLL.REP", data), Severity::Note,
           "no mailing list: the report goes to the sysop only");
  for (const char* name :
       {"DUPENTRO.MSG", "DUPEHNDL.MSG", "DUPEPHON.MSG", "DUPENAME.MSG", "DUPETWIT.MSG", "DUPEALLT.MSG", "TWINWARD.TAG"})
    showFile(w, name, findHostFile(fs, name, text), Severity::Note, "the built-in text is used");
  showFirstStops(w);
}

}  // namespace

SettingsCheck checkSettings(FileSystem& fs) {
  // The check writes nothing: its one try at a creation is a dry one.
  startDryRun(fs);
  Writer w;
  // Without the settings file there are no lines or settings to show, but the board's files are
  // still checked, so one run reports as much as it can.
  std::string cfg = findHostFile(fs, "TWINWARD.CFG", searchListWithPath(true));
  if (cfg.empty()) {
    w.add(Severity::Error, "", "TWINWARD.CFG not found in the current directory or on the PATH: both programs stop");
    w.twinwardStop = w.twinrollStop = "TWINWARD.CFG not found";
  } else {
    w.line("Settings file " + glyphText(cfg));
    w.line("");
    for (const LineCheck& c : checkConfigLines(readWholeFile(fs, cfg, OpenMode::Read))) {
      std::string where = "line " + std::to_string(c.number);
      // The two numbers differ once a comment line stands above. The programs' messages use the
      // first; an editor shows the second.
      if (c.fileLine != c.number) where += " (line " + std::to_string(c.fileLine) + " of the file)";
      w.line(where + ": " + glyphText(c.text));
      for (const CheckNote& n : c.notes) w.add(n.severity, "    ", n.text);
    }
    // Has to stand between the lines and showSettings. With one bad number that stops both
    // programs, the two stops then become notes and the total stays at 1 error, where it would
    // otherwise be 3.
    w.lineErrors = w.out.errors;
    showSettings(w, fs);
  }
  showBoard(w, fs);
  w.line("");
  std::string summary = std::to_string(w.out.errors) + (w.out.errors == 1 ? " error, " : " errors, ") +
                        std::to_string(w.out.warnings) + (w.out.warnings == 1 ? " warning" : " warnings");
  if (w.out.errors > 0) summary += ": a run would stop";
  w.line(summary + ".");
  return w.out;
}

// Errors outweigh warnings: 1 error and 5 warnings give 2, warnings alone give 1, and notes do not
// count.
int checkExitCode(const SettingsCheck& c) { return c.errors > 0 ? 2 : c.warnings > 0 ? 1 : 0; }

}  // namespace twin
