/*
 * Feeds raw input bytes to the parsers, the console writer, the checker and lister runs and the
 * near-duplicate engine, and passes what comes back to require. Most targets work in memory and
 * keep nothing between calls. fuzzUserRecord instead writes a small board to disk and makes it the
 * current directory while the two programs run, so it cannot share a process with other work that
 * relies on relative paths. scratchFolder gives callers one folder per process to put such boards
 * in.
 */
#include "fuzz_targets.h"
#include "fuzz_checks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "checker/checker_run.h"
#include "checker/mail_writer.h"
#include "checker/twitting.h"
#include "config/board_settings.h"
#include "host/record_fields.h"
#include "kit/colour_console.h"
#include "kit/fatal_display.h"
#include "kit/number_syntax.h"
#include "lister/lister_run.h"
#include "platform/text_file.h"
#include "similar/field_forms.h"
#include "similar/similar_engine.h"
#include "similar/text_distance.h"

namespace twin::fuzz {

namespace {

Console quietConsole() { return makeConsole(OutputMode::Plain, -1); }

}  // namespace

std::string scratchFolder() {
  // A plain array outlives every destructor that runs at exit.
  static char folder[] = "/tmp/twinfuzz-XXXXXX";
  // The static initialiser runs once, so later calls return the same folder. mkdtemp overwrites
  // the X's in place, which is why the array must be writable.
  static const bool made = [] {
    if (!mkdtemp(folder)) abort();
    std::atexit([] { std::filesystem::remove_all(folder); });
    return true;
  }();
  (void)made;
  return folder;
}

void fuzzConfig(const uint8_t* data, size_t size) {
  ConfigLines lines = splitConfigLines(asText(data, size));
  for (const std::string& l : lines) require(l.find('\n') == std::string::npos, "line holds LF");
  for (ConfigReader reader : {ConfigReader::Checker, ConfigReader::Lister}) {
    BoardSettings config;
    // A failure is accepted only as a bad number on a line from 1 to the line count. The checks
    // after the catch also run then, on settings filled only in part.
    try {
      applyConfigLines(reader, lines, config);
    } catch (const ConfigFailure& f) {
      require(f.kind == ConfigFailure::Kind::BadNumber && f.line >= 1 && size_t(f.line) <= lines.size(),
              "a bad number names its line");
    }
    require(config.allowedPhoneCount >= 0 && config.allowedPhoneCount <= kAllowedPhoneSlots, "slots");
    for (const Text& slot : config.allowedPhones) require(slot.size() <= 12, "slot width");
  }
  // The SET... pass changes only the fields it names.
  UserRecord rec;
  // Neighbouring bytes differ (5, 18, 31 and so on) and no value repeats within 256 bytes, so a
  // stray write or a shifted copy is likely to show.
  for (size_t i = 0; i < rec.bytes.size(); ++i) rec.bytes[i] = uint8_t(i * 13 + 5);
  UserRecord before = rec;
  TwitParse twit = parseTwitActions(lines);
  // Zero is allowed here, unlike the line of a ConfigFailure, which starts at 1.
  require(twit.badLine >= 0 && size_t(twit.badLine) <= lines.size(), "bad line number");
  applyTwitActions(twit.actions, rec);
  for (size_t i = 0; i < rec.bytes.size(); ++i) {
    // Half-open ranges: 343 to 368, 373 to 374, 406 to 501 and 852 to 855, 128 bytes in all. A new
    // SET field needs its range added here, or its writes abort.
    bool named = (i >= 343 && i < 369) || (i >= 373 && i < 375) || (i >= 406 && i < 502) ||
                 (i >= 852 && i < 856);
    if (!named) require(rec.bytes[i] == before.bytes[i], "SET pass changed a host byte");
  }
}

void fuzzNumber(const uint8_t* data, size_t size) {
  std::string_view s = asText(data, size);
  NumberParse p = parseNumber(s);
  if (!p.ok) {
    // Positions count from 1 and may point just past the end: for a two-byte text 1 to 3 pass, for
    // an empty one only 1.
    require(p.errorPos >= 1 && size_t(p.errorPos) <= s.size() + 1, "error position in range");
    return;
  }
  // A plain decimal number must read back as itself.
  std::string digits(s);
  size_t start = digits.find_first_not_of(' ');
  // strtoll in base 10 cannot read a $ form, so such texts are left out, as are accepted texts of
  // nothing but spaces.
  if (start != std::string::npos && digits.find('$') == std::string::npos) {
    long long v = std::strtoll(digits.c_str() + start, nullptr, 10);
    require(v == p.value, "decimal value");
  }
}

void fuzzMailAddress(const uint8_t* data, size_t size) {
  std::string_view s = asText(data, size);
  MailAddress a = parseMailAddress(s);
  require(a.name.size() <= s.size() && a.node.size() <= s.size(), "pieces within the text");
  MailHeader header = buildMailHeader(a, a, s, 0, "Tue Sept 6, 1994");
  // The expected name is cut to 40 characters first and trimmed second: 39 letters, a space and
  // another word cut to 40 characters that end in a space.
  require(decodeMailHeader(mailHeaderBytes(header)).ToName == trimTrailing(Text(a.name).substr(0, 40)),
          "name read back");
}

void fuzzTextLines(const uint8_t* data, size_t size) {
  std::vector<std::string> lines = splitTextLines(asText(data, size));
  for (const std::string& l : lines) {
    require(l.size() <= 255, "line longer than 255");
    require(l.find('\n') == std::string::npos, "line holds LF");
    require(l.find('\x1a') == std::string::npos, "line holds Ctrl-Z");
  }
}

void fuzzColourWriter(const uint8_t* data, size_t size) {
  std::string_view s = asText(data, size);
  Console con = quietConsole();
  clearScreen(con);
  size_t pos = 0;
  // The pieces go to one console, so its state carries over and a colour code may be split between
  // two writes. 600 bytes go out as 255, 255 and 90.
  while (pos < s.size()) {
    std::string_view piece = s.substr(pos, 255);
    writeCoded(con, piece);
    require(visibleLength(piece) <= piece.size(), "visible length");
    require(con.row >= 1 && con.row <= kScreenRows && con.col >= 1 && con.col <= kScreenCols, "cursor");
    pos += 255;
  }
  std::string dump = plainDump(con);
  for (char c : dump) require(uint8_t(c) >= 0x20 || c == '\n', "control byte in the dump");
}

void fuzzUserRecord(const uint8_t* data, size_t size, const std::string& boardParent) {
  // Up to four records from the input; the first byte picks the settings.
  if (size < 1) return;
  static const char* const kConfigs[] = {
      "", "TWITHANDLES=1\r\nTWITALL=YES\r\nRESTRICT=0\r\nSETTWITSL=5\r\n",
      "NAMES=NO\r\nPHONE=NO\r\nTWITPASSWORDS=1\r\nSYSOPMAILONLY=LIST\r\n",
      "TWITPHONE=1\r\nTWITNAMES=1\r\nTWITALL=YES\r\nTWITEXEMPTSL=50\r\nALLOWPHONE=555\r\n"};
  const char* config = kConfigs[data[0] % 4];
  ++data;
  --size;
  std::string users(reinterpret_cast<const char*>(data), std::min<size_t>(size, 4 * kUserRecordSize));
  // Input shorter than one record is filled up with spaces to a whole one. Longer input keeps a
  // partial last record, so the programs also meet a file that ends inside a record.
  if (users.size() < kUserRecordSize) users.resize(kUserRecordSize, ' ');

  std::string root = boardParent + "/fuzzboard";
  auto put = [&](const std::string& name, std::string_view bytes) {
    FILE* f = fopen((root + "/" + name).c_str(), "wb");
    if (!f) return;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  };
  // The folder stays from one input to the next, so mkdir may find it there; the files put below
  // are written anew each time.
  mkdir(root.c_str(), 0755);
  std::array<uint8_t, kHostPathsSize> paths;
  paths.fill(' ');
  // All four folders are the current directory, so the runs find the board only after the chdir
  // below.
  setField(paths, pathField::DataDir, ".");
  setField(paths, pathField::TextDir, ".");
  setField(paths, pathField::WorkDir, ".");
  setField(paths, pathField::MailDir, ".");
  put("SYSPATHS.CFG", std::string_view(reinterpret_cast<const char*>(paths.data()), paths.size()));
  put("USERFILE.DAT", users);
  put("TWINWARD.CFG", config);
  put("NETWORKS.LST", "1,1,VNET\r\n");
  put("NET.1", "NODE ID: 1701\r\n");
  put("EMAIL.DAT", "");
  put("EMAIL.BIN", "");
  put("TWINROLL.REP", "SysOp #1 @1701*1\r\nOther #2 @99*1\r\n");

  char old[4096];
  if (!getcwd(old, sizeof old) || chdir(root.c_str()) != 0) return;
  // The checker runs first, for "1", and the lister then reads the board as the checker left it.
  for (int run = 0; run < 2; ++run) {
    Sys sys{quietConsole(), {}};
    // RunStop and IoError are accepted ways for a run to end, and the console is still checked
    // afterwards. Any other exception leaves the target.
    try {
      if (run == 0) runChecker(sys, {"1"});
      else runLister(sys);
    } catch (const RunStop&) {
    } catch (const IoError&) {
    }
    std::string dump = plainDump(sys.con);
    for (char c : dump) require(uint8_t(c) >= 0x20 || c == '\n', "control byte in the dump");
  }
  if (chdir(old) != 0) abort();
}

// The normalisers on the input's halves, then the input cut into the
// compared fields of accounts (112 bytes and a level byte each) through the
// engine: the same pairs on one thread and on three, for one account as
// for the whole board, every score in 0..1, no password text.
void fuzzSimilar(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string_view a = in.substr(0, size / 2), b = in.substr(size / 2);
  const int d = editDistance(a.substr(0, 64), b.substr(0, 64));
  // With a bound of 2, every larger distance must come back as 3: a true distance of 7 gives 3,
  // and 2 stays 2.
  require(editDistanceUpTo(a.substr(0, 64), b.substr(0, 64), 2) == std::min(d, 3), "bounded edit distance");
  const double jw = jaroWinkler(a, b);
  require(jw >= 0 && jw <= 1, "Jaro-Winkler out of range");
  require(soundex(a).size() == 0 || soundex(a).size() == 4, "soundex length");
  for (std::string_view t : {a, b}) {
    const std::string digits = phoneDigits(t);
    require(digits.empty() || digits.size() >= 7, "short phone digits");
    const std::string folded = foldHandle(t);
    require(folded.empty() || folded.size() >= 3, "short folded handle");
    const std::string whole = foldHandleWhole(t);
    require(whole.empty() == folded.empty() && whole.compare(0, folded.size(), folded) == 0,
            "whole handle not the folded one and its number");
  }
  (void)compareNames(nameForm(a), nameForm(b));
  (void)comparePhones(phoneDigits(a), phoneDigits(b));
  (void)comparePasswords(upperCase(a.substr(0, 8)), upperCase(b.substr(0, 8)));

  std::vector<CompactAccount> accounts;
  // Only whole groups of 113 bytes count, so 300 bytes make two accounts. The cap of 64 accounts
  // limits a run to 2016 pairs.
  for (size_t at = 0; at + 113 <= size && accounts.size() < 64; at += 113) {
    CompactAccount c;
    std::memcpy(c.text.data(), data + at, 112);
    // Just four levels, 0 to 3, so that accounts often share one.
    c.level = int16_t(data[at + 112] % 4);
    accounts.push_back(c);
  }
  SimilarOptions o;
  // The lowest threshold lets weak pairs through to the checks below.
  o.minScore = 0;
  o.includeExact = size % 2 == 0;
  o.threads = 1;
  const std::vector<SimilarPair> one = findSimilarPairs(accounts, BoardSettings{}, o);
  o.threads = 3;
  const std::vector<SimilarPair> three = findSimilarPairs(accounts, BoardSettings{}, o);
  require(one.size() == three.size(), "threads change the pairs");
  size_t ofFirst = 0;
  for (size_t i = 0; i < one.size(); ++i) {
    const SimilarPair& p = one[i];
    // Pairs are compared by index and scores exactly, so the thread count may change neither the
    // order nor the last bit of a score.
    require(p.a == three[i].a && p.b == three[i].b && p.score == three[i].score, "threads change a pair");
    require(p.a >= 1 && p.a < p.b && size_t(p.b) <= accounts.size(), "pair numbers");
    require(p.score >= 0 && p.score <= 1, "score out of range");
    for (const Evidence& e : p.evidence)
      require(e.field != EvidenceField::Password || (e.a.empty() && e.b.empty()), "password text kept");
    // Since a is below b in each pair, account 1 can only stand as a, and this counts every pair
    // it is in.
    ofFirst += p.a == 1;
  }
  // The thread count is still 3 here. With no accounts at all, the expected count is 0.
  o.account = 1;
  require(findSimilarPairs(accounts, BoardSettings{}, o).size() == ofFirst, "one account differs");
}

}  // namespace twin::fuzz
